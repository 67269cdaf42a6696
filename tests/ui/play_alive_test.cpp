// The window during a play, offscreen: the click that starts it returns at
// once, the event loop goes on (the Trajectories window repaints its
// playhead, a posted call runs), the controls that edit are disabled, and
// what is clicked or typed on them is never carried out, during the play or
// after it.
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include "app/editor_state.h"
#include "link/played_line.h"
#include "support/main_window_fixture.h"
#include "ui/grid_view.h"
#include "ui/main_window.h"
#include "ui/trajectory_plot.h"
#include "ui/trajectory_window.h"

using namespace kalvor;

namespace {

// Counts the paints a widget gets.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class PlayAliveTest : public QObject {
    Q_OBJECT

private slots:
    void theWindowLivesDuringAPlayAndDropsWhatIsClickedOnItsDisabledControls()
    {
        test::MainWindowFixture f(true);
        f.swingServo1();
        EditorGrid& g = f.s.grid;
        PlayedLine played(f.line, [&f] { return f.s.playing; });
        f.s.line = &played;
        QTemporaryDir dir;
        QSettings settings(dir.filePath("windows.ini"), QSettings::IniFormat);
        ui::TrajectoryWindow* plotWindow = ui::installTrajectoryWindow(*f.w, f.s, &settings, &played);
        f.w->findChild<QRadioButton*>("onLineRadio")->click();
        f.settle();
        QVERIFY(f.s.onLine());
        f.w->findChild<QAction*>("trajectoriesAction")->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(plotWindow));
        PaintCounter counter;
        plotWindow->plot()->installEventFilter(&counter);
        const std::string cell = g.cell(6, 2);

        auto* play = f.w->findChild<QPushButton*>("playButton");
        QTest::mouseClick(play, Qt::LeftButton);
        // The click has returned and the play goes on beside the event loop.
        QVERIFY(f.w->working());
        QVERIFY(!f.w->grid()->isEnabled());
        bool posted = false;
        QTimer::singleShot(0, [&] { posted = true; });
        // A click on step 2 and a digit typed into the grid, while it is disabled.
        ui::GridView* grid = f.w->grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(6, 2).center());
        QTest::keyClick(grid, Qt::Key_7);
        QTRY_VERIFY_WITH_TIMEOUT(posted, 5000);
        const int paintsBefore = counter.paints;
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints > paintsBefore + 2 || !f.w->working(), 10000);
        QVERIFY2(f.w->working(), "the play ended before the plot repainted");
        f.settle();

        QCOMPARE(f.status(), QString("Done."));
        QCOMPARE(f.s.vars.servosAtColumn, 5);
        QCOMPARE(g.currentColumn(), 5);
        QCOMPARE(g.cell(6, 2), cell);
        QVERIFY(grid->isEnabled());
        // Nothing comes later either.
        QApplication::processEvents();
        QCOMPARE(g.cell(6, 2), cell);
        QCOMPARE(g.currentColumn(), 5);

        // What must wait for a motion (a file named on the command line,
        // while start-up homes the servos) runs once it has ended, in order.
        QStringList ran;
        f.w->findChild<QRadioButton*>("offLineRadio")->click();
        QVERIFY(f.w->working());
        f.w->whenIdle([&] {
            ran << "first";
            QVERIFY(!f.w->working());
        });
        f.w->whenIdle([&] { ran << "second"; });
        QVERIFY(ran.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(ran, QStringList({"first", "second"}), 60000);
        QVERIFY(f.s.offLine());
        f.s.line = &f.line;
    }
};

QTEST_MAIN(PlayAliveTest)
#include "play_alive_test.moc"
