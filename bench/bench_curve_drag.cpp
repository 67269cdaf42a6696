// A keyframe handle dragged on the Trajectories plot, offscreen: for each
// mouse move, the time from the event to the plot and the grid repainted
// (the cell written through the grid's commands, the undo step noted, the
// model rebuilt, both widgets painted). Prints percentiles per sequence.
// Run with QT_QPA_PLATFORM=offscreen (set here when unset).
#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "motion/trajectory.h"
#include "plot/keyframe_handles.h"
#include "trajectory_sequences.h"
#include "ui/grid_view.h"
#include "ui/main_window.h"
#include "ui/trajectory_plot.h"
#include "ui/trajectory_window.h"

namespace {

using Clock = std::chrono::steady_clock;

// CPU seconds of the whole process: on a busy shared machine the wall time
// also counts the time spent waiting for a processor.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Percentiles {
    std::vector<double> ms;
    double at(double p)
    {
        std::sort(ms.begin(), ms.end());
        return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * static_cast<double>(ms.size())))];
    }
};

void send(QWidget* w, QEvent::Type type, const QPointF& at)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void dragOn(int steps, int dT, int moves)
{
    kalvor::EditorState s;
    s.configDir = "/nonexistent/kalvor-bench";
    kalvor::ui::MainWindow main(s);
    main.show();
    main.startUp();
    for (int r = 4; r <= 11; ++r)
        s.robot.atRow(r).upper = 255;
    s.robot.baudRate = 9600;
    kalvor::bench::fillSequence(s, steps, dT, "12");
    main.refresh();
    auto* win = kalvor::ui::installTrajectoryWindow(main, s, nullptr, nullptr);
    win->resize(1200, 700);
    win->show();
    win->follow();
    kalvor::ui::TrajectoryPlot* plot = win->plot();
    // Zoomed in to about 40 steps around the handle, where handles are drawn.
    const int col = steps / 2;
    const kalvor::Trajectory& model = win->model();
    if (steps > 40) {
        plot->state().span = model.columnSlot(col + 20) - model.columnSlot(col - 20);
        plot->state().slot0 = model.columnSlot(col - 20);
    }
    // Shown for real: the plot paints, and its handles take the grid's values.
    while (!plot->window()->windowHandle() || !plot->window()->windowHandle()->isExposed())
        QApplication::processEvents();
    plot->repaint();
    const QPointF at = kalvor::plot::handleCentre(plot->geometryNow(), model, plot->state(), 2, col);
    send(plot, QEvent::MouseButtonPress, at);

    Percentiles wall, cpu;
    for (int i = 1; i <= moves; ++i) {
        // Up a pixel at a time, then back down: a unit or so per move.
        const int dy = i <= moves / 2 ? i : moves - i;
        const auto t0 = Clock::now();
        const double c0 = cpuSeconds();
        send(plot, QEvent::MouseMove, at - QPointF(0, 4 + dy));
        plot->repaint();
        main.grid()->viewport()->repaint();
        cpu.ms.push_back((cpuSeconds() - c0) * 1e3);
        wall.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    send(plot, QEvent::MouseButtonRelease, at);
    std::printf("drag on %d steps of dT %d, %d moves (cell now %s):\n"
                "  wall: median %.2f ms, p99 %.2f ms, max %.2f ms\n"
                "  cpu:  median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                steps, dT, moves, s.grid.cell(6, col).c_str(), wall.at(0.5), wall.at(0.99), wall.at(1),
                cpu.at(0.5), cpu.at(0.99), cpu.at(1));
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    dragOn(100, 150, 400);
    dragOn(500, 30000, 200);
    return 0;
}
