// The Trajectories window's data: building the envelopes of a whole sequence
// and bringing them up to date after a one-cell edit. Memory is reported as
// the counter plot_MB.
#include <benchmark/benchmark.h>

#include "app/editor_trajectory.h"
#include "motion/trajectory.h"
#include "trajectory_sequences.h"

namespace {

using kalvor::EditorState;
using kalvor::Trajectory;

void reportMemory(benchmark::State& state, const Trajectory& t)
{
    state.counters["plot_MB"] = static_cast<double>(t.memoryBytes()) / (1024.0 * 1024.0);
    state.counters["commands"] = static_cast<double>(t.totalSlots());
}

// The largest sequence a file holds: 500 steps of dT 30000, all eight servos
// moving, at 9600 baud (48 million commands).
void BM_FirstDraw_Largest(benchmark::State& state)
{
    EditorState s;
    kalvor::bench::fillSequence(s, 500, 30000);
    s.robot.baudRate = 9600;
    for (auto _ : state) {
        Trajectory t;
        updateTrajectory(t, s);
        benchmark::DoNotOptimize(t.totalSlots());
        state.PauseTiming();
        reportMemory(state, t);
        state.ResumeTiming();
    }
}

// One cell changes, then the model follows.
void oneCellEdits(benchmark::State& state, int steps, int dT)
{
    EditorState s;
    kalvor::bench::fillSequence(s, steps, dT);
    s.robot.baudRate = 9600;
    Trajectory t;
    updateTrajectory(t, s);
    const int col = steps / 2;
    int flip = 0;
    for (auto _ : state) {
        s.grid.setCell(6, col, flip++ % 2 ? "30" : "200");
        updateTrajectory(t, s);
        benchmark::DoNotOptimize(t.revision());
    }
    reportMemory(state, t);
}

void BM_OneCellEdit_100Steps(benchmark::State& state)
{
    oneCellEdits(state, 100, 150);
}
void BM_OneCellEdit_Largest(benchmark::State& state)
{
    oneCellEdits(state, 500, 30000);
}

// The window asks again with nothing changed (a cursor move, a repaint): the
// model compares its inputs and keeps everything.
void BM_NothingChanged_Largest(benchmark::State& state)
{
    EditorState s;
    kalvor::bench::fillSequence(s, 500, 30000);
    s.robot.baudRate = 9600;
    Trajectory t;
    updateTrajectory(t, s);
    for (auto _ : state)
        benchmark::DoNotOptimize(updateTrajectory(t, s));
}

BENCHMARK(BM_FirstDraw_Largest)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OneCellEdit_100Steps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneCellEdit_Largest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NothingChanged_Largest)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
