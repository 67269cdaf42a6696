// While a play goes out on a pseudo-terminal read at the line's pace, the
// grid tints the header of the step being played and the position bars mark
// the positions sent; on the virtual port they show the board's own.
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/editor_state.h"
#include "app/port_commands.h"
#include "app/selection_stream.h"
#include "link/clock.h"
#include "link/host_line.h"
#include "link/pty_controller.h"
#include "motion/stream_generator.h"
#include "support/main_window_fixture.h"
#include "support/robot_setup.h"
#include "support/scripted_prompter.h"
#include "ui/bar_markers.h"
#include "ui/grid_view.h"
#include "ui/main_window.h"
#include "ui/position_bar.h"

using namespace kalvor;

namespace {

constexpr int kSteps = 5;
// The sender's lead and a tick of the window's timers, with room for a busy
// machine: 0.1 s, 96 bytes at 9600 baud.
constexpr std::size_t kSlackBytes = 96;

// The main window On Line on Comm1, which ports.ini maps to `device`; five
// steps of 0.3 s, servo 1 swinging between 40 and 200.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<HostLine> host;
    SteadyClock clock;
    test::ScriptedPrompter prompter;
    EditorState s;
    std::unique_ptr<ui::MainWindow> w;

    explicit Fixture(const std::string& device)
    {
        std::ofstream(dir.filePath("ports.ini").toStdString()) << "[ports]\nComm1=" << device << "\n";
        s.configDir = dir.path().toStdString();
        host = makeHostLine(s.configDir);
        s.line = host.get();
        s.clock = &clock;
        s.prompter = &prompter;
        w = std::make_unique<ui::MainWindow>(s);
        w->show();
        w->startUp(); // no Default.CFG: the robot is set up here
        test::waitForMotion(*w);
        test::setLimits(s.robot, 0, 255);
        test::setHomes(s.robot, 0, 127);
        test::setVelocities(s.robot, {5, 5, 5, 5, 5});
        s.robot.baudRate = 9600;
        s.robot.commPort = 1;
        EditorGrid& g = s.grid;
        g.setColumnCount(kSteps + 2);
        for (int c = 1; c <= kSteps; ++c) {
            g.setCell(0, c, std::to_string(c));
            g.setCell(1, c, c == kSteps ? "0" : "2");
            g.setCell(2, c, "30");
            for (int r = 4; r <= 11; ++r)
                g.setCell(r, c, r == 4 ? (c % 2 ? "40" : "200") : "127");
        }
        w->run([this] { openConfiguredPort(s); });
        w->findChild<QRadioButton*>("onLineRadio")->click();
        test::waitForMotion(*w);
        QVERIFY(s.onLine());
    }

    // Where each move begins in the stream of the whole sequence.
    std::vector<std::uint64_t> moveOffsets() const
    {
        EditorGrid g = s.grid;
        g.selectSteps(1, kSteps);
        const StreamPlan plan(parseSequenceBlock(g.selectionBlock()), kSteps, 9600);
        std::vector<std::uint64_t> out;
        for (std::size_t m = 0; m <= plan.moves(); ++m)
            out.push_back(plan.offsetOf(m));
        return out;
    }

    ui::PositionBar* bar(int k) const { return w->findChild<ui::PositionBar*>(QStringLiteral("positionBar%1").arg(k)); }

    // Plays the whole sequence, calling sample() every few milliseconds on
    // the window's thread while it plays.
    void play(const std::function<void()>& sample)
    {
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, sample);
        sampler.start(5);
        w->findChild<QPushButton*>("playButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.view.status, std::string("Done."), 20000);
    }
};

} // namespace

class PlayingViewTest : public QObject {
    Q_OBJECT

private slots:
    void theTintAndTheMarkersFollowAPlayAtTheLinesPace()
    {
        PtyController board;
        board.setLineRate(9600);
        std::string error;
        QVERIFY2(board.start(&error), error.c_str());
        Fixture f(board.devicePath());
        QTRY_COMPARE(f.bar(0)->marker(), 40); // the On Line move has reached step 1
        const std::size_t before = board.byteCount();
        struct Sample {
            int marker;
            int tinted;
            std::size_t carried; // bytes the board has read since the play began
        };
        std::vector<Sample> samples;
        f.play([&] {
            samples.push_back({f.bar(0)->marker(), f.w->grid()->playingColumn(), board.byteCount() - before});
        });
        QVERIFY(samples.size() > 50);

        // Each move's step is tinted in turn, while the line carries that move.
        const std::vector<std::uint64_t> offsets = f.moveOffsets();
        std::vector<int> seen;
        for (const auto& x : samples) {
            if (x.tinted == 0)
                continue;
            if (seen.empty() || seen.back() != x.tinted)
                seen.push_back(x.tinted);
            QVERIFY(x.tinted >= 1 && x.tinted < kSteps);
            const auto m = static_cast<std::size_t>(x.tinted - 1);
            QVERIFY2(x.carried + kSlackBytes >= offsets[m] && x.carried <= offsets[m + 1] + kSlackBytes,
                     qPrintable(QStringLiteral("step %1 tinted at byte %2").arg(x.tinted).arg(x.carried)));
        }
        QCOMPARE(seen, (std::vector<int>{1, 2, 3, 4}));
        QTRY_COMPARE(f.w->grid()->playingColumn(), 0);

        // Servo 1's bar passes through many positions, each one that the
        // line carries about when it is shown.
        std::vector<int> marks;
        for (const auto& x : samples)
            if (marks.empty() || marks.back() != x.marker)
                marks.push_back(x.marker);
        QVERIFY2(marks.size() > 20, qPrintable(QString::number(marks.size())));
        const auto got = board.received();
        for (const auto& x : samples) {
            bool carried = x.marker == 40; // where it stood before
            std::size_t at = 0;            // bytes into the play at the end of a command
            for (std::size_t i = 0; i < got.size(); ++i) {
                const std::size_t end = 3 * (i + 1);
                if (end <= before || got[i].servo != 0)
                    continue;
                at = end - before;
                if (got[i].position == x.marker && at + kSlackBytes >= x.carried && at <= x.carried + kSlackBytes)
                    carried = true;
            }
            QVERIFY2(carried, qPrintable(QStringLiteral("marker %1 at byte %2").arg(x.marker).arg(x.carried)));
        }
        QTRY_COMPARE(f.bar(0)->marker(), 40);
        QCOMPARE(board.positions()[0], 40);
    }

    void onTheVirtualPortTheBarsShowTheBoard()
    {
        Fixture f(kVirtualDevice);
        f.w->barMarkers()->setSource(ui::sentPositions(f.s, f.host.get()));
        f.play([] {});
        const auto board = f.host->virtualController();
        QTRY_COMPARE(board->state().positions[0], 40);
        f.w->barMarkers()->refresh();
        for (int k = 0; k < 8; ++k)
            QCOMPARE(f.bar(k)->marker(), board->state().positions[static_cast<std::size_t>(k)]);
        // A command past the program's pacer: only the board knows it.
        f.host->write(encodeSscCommand(0, 99));
        QTRY_COMPARE(board->state().positions[0], 99);
        QTRY_COMPARE(f.bar(0)->marker(), 99);
        // Off the virtual port the bars show what was handed to the line.
        f.host->close();
        QTRY_COMPARE(f.bar(0)->marker(), 40);
    }
};

QTEST_MAIN(PlayingViewTest)
#include "playing_view_test.moc"
