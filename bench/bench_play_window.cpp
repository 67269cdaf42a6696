// The editor's window while the servos move, offscreen, against a
// pseudo-terminal whose board reads at the line's pace (9600 baud):
//  1. Play all of the demo with the Trajectories window open: how late the
//     window's event loop answers an event posted from another thread every
//     10 ms, and how often the plot repaints its playhead.
//  2. Esc during a play, 20 times: from the key to the last command the
//     board receives.
//  3. A column move (one servo, 170 units in 2 s: within what the line
//     carries) run by the window, and
//     the same commands written by a bare thread sleeping to their moments:
//     how late each write is against the moment its position was due, and
//     the processor time.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_play_window [demo.KLV]
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "app/editor_state.h"
#include "app/live_moves.h"
#include "app/modes.h"
#include "app/playback_commands.h"
#include "app/port_commands.h"
#include "app/unsaved_work.h"
#include "link/played_line.h"
#include "link/posix_serial.h"
#include "link/pty_controller.h"
#include "sequence/numbers.h"
#include "move_timing.h"
#include "support/scripted_prompter.h"
#include "ui/grid_view.h"
#include "ui/main_window.h"
#include "ui/trajectory_plot.h"
#include "ui/trajectory_window.h"

using namespace kalvor;
using namespace kalvor::bench;

namespace {

double now()
{
    return SteadyClock().seconds();
}

// The pty line, noting each command written and when its write returned.
class TimedLine : public PosixSerialLine {
public:
    using PosixSerialLine::PosixSerialLine;
    struct Written {
        int servo;
        int position;
        double time;
    };
    std::vector<Written> written;
    bool write(std::string_view bytes) override
    {
        const bool ok = PosixSerialLine::write(bytes);
        const double t = now();
        for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
            written.push_back({static_cast<unsigned char>(bytes[i + 1]), static_cast<unsigned char>(bytes[i + 2]), t});
        return ok;
    }
};

// The steady clock, noting the first reading after a reset (a move's t0).
class MarkingClock : public SteadyClock {
public:
    double first = -1;
    double seconds() override
    {
        const double t = SteadyClock::seconds();
        if (first < 0)
            first = t;
        return t;
    }
};

// Runs the event loop until the window's motion has ended.
void waitForMotion(ui::MainWindow& w)
{
    while (w.working())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Counts the paints a widget gets.
struct PaintCounter : QObject {
    std::atomic<int> paints{0};
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Posts an event to the window's thread every 10 ms and notes how late it is handled.
class LoopProbe {
public:
    explicit LoopProbe(QObject* target) : target_(target) {}
    void start()
    {
        running_ = true;
        thread_ = std::thread([this] {
            while (running_) {
                const double posted = now();
                QMetaObject::invokeMethod(
                    target_,
                    [this, posted] {
                        std::lock_guard lock(mutex_);
                        delays_.push_back(now() - posted);
                    },
                    Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    std::vector<double> stop()
    {
        running_ = false;
        thread_.join();
        QCoreApplication::processEvents();
        std::lock_guard lock(mutex_);
        return delays_;
    }

private:
    QObject* target_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<double> delays_;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const std::string demo = argc > 1 ? argv[1] : KALVOR_SOURCE_SEQUENCES "/wave.KLV";

    PtyController board;
    board.setLineRate(9600);
    if (!board.start()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    TimedLine pty(board.devicePath());
    MarkingClock clock;
    test::ScriptedPrompter prompter;
    EditorState s;
    PlayedLine line(pty, [&s] { return s.playing; });
    s.line = &line;
    s.clock = &clock;
    s.prompter = &prompter;
    s.configDir = "/nonexistent/kalvor-bench";
    ui::MainWindow w(s);
    w.show();
    w.startUp();
    QTemporaryDir dir;
    QSettings settings(dir.filePath("windows.ini"), QSettings::IniFormat);
    ui::TrajectoryWindow* plot = ui::installTrajectoryWindow(w, s, &settings, &line);
    // A copy: the sequence is changed below, and a question may save it.
    const std::string copy = dir.filePath("demo.KLV").toStdString();
    QFile::copy(QString::fromStdString(demo), QString::fromStdString(copy));
    w.run([&] { openDataPathCommand(s, copy); });
    s.robot.baudRate = 9600;
    s.robot.commPort = 1;
    w.run([&] { openConfiguredPort(s); });
    if (!pty.isOpen()) {
        std::fprintf(stderr, "cannot open the pty\n");
        return 1;
    }
    s.line = &line;
    w.run([&] { goOnLine(s); });
    waitForMotion(w);
    plot->bringUp();
    PaintCounter paints;
    plot->plot()->installEventFilter(&paints);

    // 1. Play all of the demo.
    {
        LoopProbe probe(&w);
        probe.start();
        paints.paints = 0;
        const double t0 = now();
        w.run([&] { playSequence(s); });
        waitForMotion(w);
        const double seconds = now() - t0;
        const auto delays = probe.stop();
        std::printf("play of %s, %.1f s: event loop answers in p50 %.2f ms, p99 %.2f ms, worst %.2f ms (%zu events); "
                    "playhead repainted %.1f times a second\n",
                    demo.c_str(), seconds, percentile(delays, 0.5) * 1e3, percentile(delays, 0.99) * 1e3,
                    percentile(delays, 1.0) * 1e3, delays.size(), paints.paints / seconds);
        std::printf("  status: %s\n", s.view.status.c_str());
    }

    // 2. Esc during a play, 20 times.
    {
        std::vector<double> latencies;
        for (int i = 0; i < 20; ++i) {
            w.run([&] { goOffLine(s); });
            waitForMotion(w);
            w.run([&] { goOnLine(s); });
            waitForMotion(w);
            board.clear();
            w.run([&] { playSequence(s); });
            const double stopAfter = 0.3 + 0.037 * i;
            QTimer::singleShot(static_cast<int>(stopAfter * 1000), &w, [&] {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                const double at = now();
                QApplication::sendEvent(w.grid(), &esc);
                QTimer::singleShot(0, [] {});
                latencies.push_back(-at);
            });
            waitForMotion(w);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const auto got = board.received();
            if (!got.empty() && !latencies.empty() && latencies.back() < 0)
                latencies.back() = got.back().time + latencies.back();
        }
        std::printf("stop from Esc to the last command on the line, 20 stops: median %.1f ms, worst %.1f ms\n",
                    percentile(latencies, 0.5) * 1e3, percentile(latencies, 1.0) * 1e3);
    }

    if (std::getenv("BENCH_NO_PLOT"))
        plot->hide();
    // 3. A column move run by the window, then the same writes from a bare thread.
    {
        w.run([&] { goOffLine(s); });
        waitForMotion(w);
        EditorGrid& g = s.grid;
        g.setColumnCount(4);
        for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
            const bool moves = r == kFirstServoRow;
            g.setCell(r, 1, moves ? "40" : "127");
            g.setCell(r, 2, moves ? "210" : "127");
            s.robot.atRow(r).velocity[3] = 133; // 1.5 * 170 * 133 / 17000 = 1.995 s
            s.robot.atRow(r).lower = 0;
            s.robot.atRow(r).upper = 255;
        }
        const float T = static_cast<float>(1.5 * 170 * 133 / 17000.0);
        s.lineMode = LineMode::OnLine;
        s.vars.servosAtColumn = 1;
        std::vector<double> windowLate, bareLate;
        double windowCpu = 0, bareCpu = 0, windowWall = 0, bareWall = 0;
        int from = 1, to = 2;
        for (int i = 0; i < 6; ++i) {
            pty.written.clear();
            clock.first = -1;
            const double c0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID), w0 = now();
            w.run([&, from, to] { moveServosBetweenColumns(s, from, to); });
            waitForMotion(w);
            windowWall += now() - w0;
            windowCpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - c0;
            const double t0 = clock.first;
            std::vector<double> due;
            std::vector<std::string> bytes;
            const auto& sent = pty.written;
            // The last eight are the column's closing commands.
            for (std::size_t k = 0; k + 8 < sent.size(); ++k) {
                const int r = sent[k].servo + kFirstServoRow;
                const int sv = std::stoi(g.cell(r, from)), fv = std::stoi(g.cell(r, to));
                const double d = curveReaches(sv, fv, T, sent[k].position);
                due.push_back(d);
                windowLate.push_back(sent[k].time - (t0 + d));
                bytes.push_back(encodeSscCommand(sent[k].servo, sent[k].position));
            }
            // The bare thread: the same commands, each written at its moment.
            std::thread bare([&] {
                const double b0 = now() + 0.05;
                const double c1 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
                for (std::size_t k = 0; k < due.size(); ++k) {
                    const double at = b0 + due[k];
                    const auto ns = static_cast<long long>(at * 1e9);
                    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
                    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
                    pty.PosixSerialLine::write(bytes[k]);
                    bareLate.push_back(now() - at);
                }
                bareCpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - c1;
                bareWall += now() - b0;
            });
            bare.join();
            std::swap(from, to);
        }
        std::printf("column move, one servo, 6 moves:    write lateness p50 %.2f ms, p99 %.2f ms, worst %.2f ms, "
                    "processor %.1f %%\n",
                    percentile(windowLate, 0.5) * 1e3, percentile(windowLate, 0.99) * 1e3,
                    percentile(windowLate, 1.0) * 1e3, 100 * windowCpu / windowWall);
        std::printf("bare thread, same writes:            write lateness p50 %.2f ms, p99 %.2f ms, worst %.2f ms, "
                    "processor %.1f %%\n",
                    percentile(bareLate, 0.5) * 1e3, percentile(bareLate, 0.99) * 1e3, percentile(bareLate, 1.0) * 1e3,
                    100 * bareCpu / bareWall);
    }
    // 4. The largest sequence a file holds (LARGEST=path, made by
    // bench/largest_sequence.sh): from the click to its first command, and
    // the memory held while it plays.
    if (const char* largest = std::getenv("LARGEST")) {
        w.run([&] { goOffLine(s); });
        waitForMotion(w);
        const std::string big = dir.filePath("largest.KLV").toStdString();
        QFile::copy(QString::fromUtf8(largest), QString::fromStdString(big));
        w.run([&] { openDataPathCommand(s, big); });
        waitForMotion(w);
        s.robot.baudRate = 9600;
        w.run([&] { goOnLine(s); });
        waitForMotion(w);
        pty.written.clear();
        const double clicked = now();
        w.run([&] { playSequence(s); });
        QTimer::singleShot(3000, &w, [&] { s.requestStop(); });
        waitForMotion(w);
        std::printf("largest sequence: first command %.1f ms after the click; status %s\n",
                    pty.written.empty() ? -1.0 : (pty.written.front().time - clicked) * 1e3, s.view.status.c_str());
    }
    pty.close();
    return 0;
}
