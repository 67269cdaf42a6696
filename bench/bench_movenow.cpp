// Timing precision and processor cost of moveServosBetweenColumns on a real tty (a pty with a
// decoding controller on the other end). For each command: when it was
// written, and when it arrived, minus the moment the curve reached that
// rounded position. Run: build/bench/bench_movenow
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "app/editor_state.h"
#include "app/live_moves.h"
#include "link/posix_serial.h"
#include "link/pty_controller.h"
#include "sequence/numbers.h"
#include "move_timing.h"

namespace {

using namespace kalvor;
using namespace kalvor::bench;

// The steady clock, noting moveServosBetweenColumns's first reading (its start time t0).
class MarkingClock : public SteadyClock {
public:
    bool rests = true;
    double first = -1;
    double seconds() override
    {
        const double t = SteadyClock::seconds();
        if (first < 0)
            first = t;
        return t;
    }
    void sleepUntil(double t) override
    {
        if (rests)
            SteadyClock::sleepUntil(t);
    }
};

// The pty line, noting when each write returned.
class TimedLine : public PosixSerialLine {
public:
    using PosixSerialLine::PosixSerialLine;
    std::vector<double> writeTimes;
    bool write(std::string_view bytes) override
    {
        const bool ok = PosixSerialLine::write(bytes);
        writeTimes.push_back(clock_.seconds());
        return ok;
    }

private:
    SteadyClock clock_;
};

// servos: how many of the eight move, each 170 units, in about two seconds.
void MoveNowOnPty(benchmark::State& state, int servos, bool rests)
{
    PtyController controller;
    if (!controller.start()) {
        state.SkipWithError("no pty");
        return;
    }
    TimedLine line(controller.devicePath());
    if (!line.open(1, "9600,N,8,1", 1024)) {
        state.SkipWithError("cannot open the pty");
        return;
    }
    MarkingClock clock;
    clock.rests = rests;
    EditorState s;
    s.line = &line;
    s.clock = &clock;
    s.lineMode = LineMode::OnLine;
    s.grid.setColumnCount(4);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        const int k = r - kFirstServoRow;
        const bool moves = k < servos;
        s.grid.setCell(r, 1, moves ? (k % 2 ? "210" : "40") : "127");
        s.grid.setCell(r, 2, moves ? (k % 2 ? "40" : "210") : "127");
        s.robot.atRow(r).velocity[3] = 133; // 1.5 * 170 * 133 / 17000 = 1.995 s
    }
    const float T = static_cast<float>(1.5 * 170 * 133 / 17000.0);

    std::vector<double> written, arrived;
    double threadCpu = 0, processCpu = 0, wall = 0;
    int from = 1, to = 2;
    for (auto _ : state) {
        controller.clear();
        line.writeTimes.clear();
        clock.first = -1;
        const double c0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID), p0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double w0 = SteadyClock().seconds();
        moveServosBetweenColumns(s, from, to);
        wall += SteadyClock().seconds() - w0;
        threadCpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - c0;
        processCpu += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - p0;

        const std::size_t n = line.writeTimes.size();
        controller.waitForCommands(n, 5);
        const auto got = controller.received();
        const double t0 = clock.first;
        for (std::size_t i = 0; i + 8 < std::min(n, got.size()); ++i) { // the last eight are the finals
            const int r = got[i].servo + kFirstServoRow;
            const int sv = std::stoi(s.grid.cell(r, from)), fv = std::stoi(s.grid.cell(r, to));
            const double due = t0 + curveReaches(sv, fv, T, got[i].position);
            written.push_back(line.writeTimes[i] - due);
            arrived.push_back(got[i].time - due);
        }
        std::swap(from, to);
    }
    const double iters = static_cast<double>(state.iterations());
    state.counters["commands"] = static_cast<double>(written.size()) / iters;
    state.counters["written_median_us"] = percentile(written, 0.5) * 1e6;
    state.counters["written_p99_us"] = percentile(written, 0.99) * 1e6;
    state.counters["written_max_us"] = percentile(written, 1.0) * 1e6;
    state.counters["arrived_median_us"] = percentile(arrived, 0.5) * 1e6;
    state.counters["arrived_p99_us"] = percentile(arrived, 0.99) * 1e6;
    state.counters["cpu_ms_per_move"] = threadCpu / iters * 1e3;
    state.counters["cpu_percent"] = 100 * threadCpu / wall;
    state.counters["process_cpu_percent"] = 100 * processCpu / wall;
}

BENCHMARK_CAPTURE(MoveNowOnPty, one_servo, 1, true)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(MoveNowOnPty, eight_servos, 8, true)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// For comparison: the same loop polling flat out, never resting.
BENCHMARK_CAPTURE(MoveNowOnPty, eight_servos_flat_out, 8, false)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
