// The Trajectories window redrawn after a one-cell edit, offscreen: the
// model follows the edit and the plot widget paints, as on screen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>

#include "trajectory_sequences.h"
#include "ui/trajectory_plot.h"
#include "ui/trajectory_window.h"

namespace {

using kalvor::EditorState;

// follow() is called once before the loop so the first full build stays outside the timing. Each
// iteration edits a cell, lets the model follow and grabs a pixmap, which forces a paint.
void redrawAfterEdits(benchmark::State& state, int steps, int dT)
{
    EditorState s;
    kalvor::bench::fillSequence(s, steps, dT);
    s.robot.baudRate = 9600;
    kalvor::ui::TrajectoryWindow window(s, nullptr);
    window.resize(1200, 700);
    window.show();
    window.follow();
    const int col = steps / 2;
    int flip = 0;
    for (auto _ : state) {
        // Alternates row 6 of the middle column between 200 and 30, so every edit changes a value
        // and the model cannot keep its previous result.
        s.grid.setCell(6, col, flip++ % 2 ? "30" : "200");
        window.follow();
        const QPixmap shot = window.plot()->grab(); // paints the widget
        benchmark::DoNotOptimize(shot.cacheKey());
    }
    // Reports the plot widget's width after layout in the 1200 by 700 window.
    state.counters["plot_px"] = window.plot()->width();
}

void BM_EditAndPaint_100Steps(benchmark::State& state)
{
    redrawAfterEdits(state, 100, 150);
}
void BM_EditAndPaint_Largest(benchmark::State& state)
{
    redrawAfterEdits(state, 500, 30000);
}

// The whole first draw of the largest sequence: model and paint.
void BM_FirstDrawAndPaint_Largest(benchmark::State& state)
{
    EditorState s;
    kalvor::bench::fillSequence(s, 500, 30000);
    s.robot.baudRate = 9600;
    for (auto _ : state) {
        // The window is built inside the loop without follow(), so model building and paint are
        // timed together on each construction.
        kalvor::ui::TrajectoryWindow window(s, nullptr);
        window.resize(1200, 700);
        window.show();
        const QPixmap shot = window.plot()->grab();
        benchmark::DoNotOptimize(shot.cacheKey());
    }
}

BENCHMARK(BM_EditAndPaint_100Steps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditAndPaint_Largest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstDrawAndPaint_Largest)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, since Qt chooses its platform then; offscreen needs
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The benchmark library reads its own flags from the arguments after QApplication has been
    // given them.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
