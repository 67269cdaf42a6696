// Live input latency: from a control's change to the last byte of its
// servo's command on a pseudo-terminal read at the line's pace (9600 baud).
// A stand-in input is moved by this program; the drive runs as the window
// runs it: every LiveDriveRunner::kTickMs the input is read and
// liveDriveStep offers the line the next slot's command, through the pacer,
// on an On Line session. Prints the median, 99th percentile and worst, with
// one control moving at a time and with all eight moving at once.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "app/editor_state.h"
#include "app/live_drive_step.h"
#include "link/clock.h"
#include "link/posix_serial.h"
#include "link/pty_controller.h"
#include "live/live_drive.h"

namespace {

using namespace kalvor;

struct Change {
    double at = 0;
    int servo = 0;
    int position = 0;
};

// A ScriptedInput shared between the mover and the sender.
class SharedInput : public LiveInput {
public:
    void push(const LiveEvent& e)
    {
        std::lock_guard<std::mutex> lock(m_);
        in_.push(e);
    }
    void poll(std::vector<LiveEvent>& out) override
    {
        std::lock_guard<std::mutex> lock(m_);
        in_.poll(out);
    }
    std::string describe() const override { return "bench"; }

private:
    std::mutex m_;
    ScriptedInput in_;
};

bool measure(int baud, bool allAtOnce, int changes, std::vector<double>& ms)
{
    PtyController board;
    board.setLineRate(baud);
    std::string error;
    if (!board.start(&error)) {
        std::fprintf(stderr, "no pseudo-terminal: %s\n", error.c_str());
        return false;
    }
    PosixSerialLine line(board.devicePath());
    if (!line.open(1, std::to_string(baud) + ",n,8,1", 1024, &error)) {
        std::fprintf(stderr, "cannot open the pty: %s\n", error.c_str());
        return false;
    }
    SteadyClock clock;
    EditorState s;
    s.line = &line;
    s.clock = &clock;
    s.robot.baudRate = static_cast<std::int16_t>(baud);
    for (auto& servo : s.robot.servos)
        servo.upper = 255;
    s.lineMode = LineMode::OnLine;
    LiveMapping map = defaultMapping(s.robot);
    for (int i = 0; i < 8; ++i)
        map.servos[static_cast<std::size_t>(i)].source = {ControlSource::Kind::MidiControl, 0, 0, i};
    LiveDrive drive(s.robot, map);
    drive.setSent({0, 0, 0, 0, 0, 0, 0, 0});
    SharedInput input;
    std::atomic<bool> done{false};

    // The window's timer: a reading and a step every tick, on one thread.
    constexpr auto kTick = std::chrono::milliseconds(2);
    std::thread sender([&] {
        std::vector<LiveEvent> events;
        auto next = std::chrono::steady_clock::now();
        while (!done.load()) {
            events.clear();
            input.poll(events);
            drive.feed(events);
            liveDriveStep(s, drive, clock.seconds());
            next += kTick;
            std::this_thread::sleep_until(next);
        }
    });

    std::mt19937 rng(3);
    std::vector<Change> made;
    std::array<int, 8> value{};
    for (int n = 0; n < changes; ++n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(allAtOnce ? 40 : 15 + static_cast<int>(rng() % 20)));
        const int first = allAtOnce ? 0 : static_cast<int>(rng() % 8), last = allAtOnce ? 7 : first;
        const double at = clock.seconds();
        for (int servo = first; servo <= last; ++servo) {
            // A new reading, never the one before: 2 MIDI steps apart at least.
            int v;
            do
                v = static_cast<int>(rng() % 128);
            while (std::abs(v - value[static_cast<std::size_t>(servo)]) < 2);
            value[static_cast<std::size_t>(servo)] = v;
            input.push({{ControlSource::Kind::MidiControl, 0, 0, servo}, v});
            made.push_back({at, servo, static_cast<int>(std::nearbyint(255.0 * v / 127))});
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    done = true;
    sender.join();
    line.close();

    const auto got = board.received();
    for (const Change& c : made) {
        const auto it = std::find_if(got.begin(), got.end(), [&](const PtyController::Received& r) {
            return r.time >= c.at && r.servo == c.servo && r.position == c.position;
        });
        if (it == got.end()) {
            std::fprintf(stderr, "servo %d never reached %d\n", c.servo + 1, c.position);
            continue;
        }
        ms.push_back((it->time - c.at) * 1e3);
    }
    return true;
}

} // namespace

int main()
{
    for (const bool all : {false, true}) {
        std::vector<double> ms;
        if (!measure(9600, all, all ? 100 : 400, ms))
            return 1;
        std::sort(ms.begin(), ms.end());
        auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
        std::printf("live latency at 9600 baud, %s, %zu changes: median %.2f ms, 99th %.2f ms, worst %.2f ms "
                    "(one slot is 3.13 ms; the goal for a control is a slot + 10 ms at the 99th; of eight moved at once "
                    "the last cannot leave before eight slots, 25 ms)\n",
                    all ? "eight controls at once" : "one control at a time", ms.size(), at(0.5), at(0.99), ms.back());
    }
    return 0;
}
