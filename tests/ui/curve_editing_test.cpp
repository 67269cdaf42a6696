// Editing on the Trajectories plot, offscreen: handles and step lines dragged
// with the mouse, handles moved with the keys, a step's interpolation from
// the context menu. Each goes through the grid's own commands and undoes as
// one step.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QSettings>
#include <QToolBar>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/editing.h"
#include "app/editor_state.h"
#include "motion/trajectory.h"
#include "plot/keyframe_handles.h"
#include "support/main_window_fixture.h"
#include "ui/curve_editor.h"
#include "ui/grid_view.h"
#include "ui/main_window.h"
#include "ui/trajectory_plot.h"
#include "ui/trajectory_window.h"

using namespace kalvor;

namespace {

// Five steps of 1 s each. Servo 1 climbs by 40 within its limits 30..210,
// servo 2 falls by 30, the others rest at 60 with the full range.
struct Fixture : test::MainWindowFixture {
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    ui::TrajectoryWindow* plotWindow = nullptr;
    ui::TrajectoryPlot* plot = nullptr;

    explicit Fixture(bool portOpen = false) : MainWindowFixture(portOpen)
    {
        settings = std::make_unique<QSettings>(dir.filePath("windows.ini"), QSettings::IniFormat);
        plotWindow = ui::installTrajectoryWindow(*w, s, settings.get(), nullptr);
        plot = plotWindow->plot();
        for (int r = 4; r <= 11; ++r)
            s.robot.atRow(r).upper = 255;
        s.robot.atRow(4).lower = 30;
        s.robot.atRow(4).upper = 210;
        EditorGrid& g = s.grid;
        g.setColumnCount(7);
        for (int c = 1; c <= 5; ++c) {
            g.setCell(0, c, std::to_string(c));
            g.setCell(1, c, c < 5 ? "2" : "0");
            g.setCell(2, c, c < 5 ? "100" : "");
            for (int r = 4; r <= 11; ++r)
                g.setCell(r, c, std::to_string(r == 4 ? 40 * c : r == 5 ? 230 - 30 * c : 60));
        }
        w->run([this] { recomputeCumulativeTimes(s); });
        w->findChild<QAction*>("trajectoriesAction")->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(plotWindow));
        plot->repaint(); // the handles take the grid's values when painted
    }

    QPoint handle(int servo, int col) const
    {
        return plot::handleCentre(plot->geometryNow(), plotWindow->model(), plot->state(), servo, col).toPoint();
    }
    QPoint stepLine(int col, double position = 240) const
    {
        const auto g = plot->geometryNow();
        return QPointF(g.xOf(plotWindow->model().columnSlot(col)), g.yOf(position)).toPoint();
    }
    void send(QEvent::Type type, const QPoint& at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, plot->mapToGlobal(at), button, held, mods);
        QApplication::sendEvent(plot, &e);
    }
    // A drag in a few moves; `during` looks before the button is let go.
    void drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers mods = Qt::NoModifier,
              const std::function<void()>& during = {})
    {
        send(QEvent::MouseButtonPress, from, mods);
        for (int i = 1; i <= 4; ++i)
            send(QEvent::MouseMove, from + (to - from) * i / 4, mods);
        if (during)
            during();
        send(QEvent::MouseButtonRelease, to, mods);
        settle();
    }
    void click(const QPoint& at)
    {
        send(QEvent::MouseButtonPress, at);
        send(QEvent::MouseButtonRelease, at);
    }
    std::string cells() const
    {
        std::string out;
        for (int r = 1; r <= 11; ++r) {
            for (int c = 1; c <= 5; ++c)
                out += s.grid.cell(r, c) + ",";
            out += "\n";
        }
        return out;
    }
    std::vector<double> times() const
    {
        std::vector<double> t;
        for (int c = 1; c <= 5; ++c)
            t.push_back(std::stod(s.grid.cell(3, c)));
        return t;
    }
    void undo() { w->findChild<QAction*>("undoAction")->trigger(); }
    QString undoText() const { return w->findChild<QAction*>("undoAction")->text(); }
    QString readout() const { return plotWindow->findChild<QLabel*>("readoutLabel")->text(); }
    int value(int row, int col) const { return std::stoi(s.grid.cell(row, col)); }
    void goOnLine()
    {
        w->findChild<QRadioButton*>("onLineRadio")->click();
        test::waitForMotion(*w);
        QVERIFY(s.onLine());
    }
};

} // namespace

class CurveEditingTest : public QObject {
    Q_OBJECT

private slots:
    void aHandleDragChangesThatCellLiveAndUndoesInOneStep()
    {
        Fixture f;
        const std::string before = f.cells();
        const unsigned long revision = f.plotWindow->model().revision();
        const double pixelsPerUnit = f.plot->geometryNow().area().height() / 255.0;
        // Servo 1 at step 3 (120) up by about 30 units.
        const QPoint from = f.handle(0, 3);
        f.drag(from, from - QPoint(0, static_cast<int>(std::lround(30 * pixelsPerUnit))), {}, [&] {
            // The grid and the curves already show it while the button is held.
            QVERIFY(f.value(4, 3) > 140);
            QVERIFY(f.plotWindow->model().revision() != revision);
        });
        const int moved = f.value(4, 3);
        QVERIFY(moved >= 148 && moved <= 152);
        std::string expected = before;
        expected.replace(expected.find("120,"), 4, std::to_string(moved) + ",");
        QCOMPARE(f.cells(), expected);
        QCOMPARE(f.s.grid.currentRow(), 4);
        QCOMPARE(f.s.grid.currentColumn(), 3);
        f.plot->repaint();
        QCOMPARE(int(f.plot->state().keyframes[2][0]), moved);

        QCOMPARE(f.undoText(), QString("&Undo Move Keyframe"));
        f.undo();
        QCOMPARE(f.cells(), before);
    }

    void aHandleStopsAtTheServosLimits()
    {
        Fixture f;
        const int far = static_cast<int>(f.plot->geometryNow().area().height());
        // Servo 1 at step 5 (200) up past its upper limit 210, then at step 1
        // (40) down past its lower limit 30; servo 2 (full range) down to 0.
        struct Case {
            int servo, col, dy, held;
            const char* says;
        };
        for (const Case& c : {Case{0, 5, -far, 210, "held at its upper limit"},
                              Case{0, 1, far, 30, "held at its lower limit"},
                              Case{1, 2, far, 0, "held at its lower limit"}}) {
            const QPoint from = f.handle(c.servo, c.col);
            f.drag(from, from + QPoint(0, c.dy), {}, [&] { QVERIFY(f.readout().endsWith(c.says)); });
            QCOMPARE(f.value(4 + c.servo, c.col), c.held);
        }
    }

    void aStepLineDragKeepsLaterTimesOrMovesThemWithShift()
    {
        Fixture f;
        const std::vector<double> tT = f.times();
        // Step line 3 right: step 2 grows, step 3 shrinks by as much.
        f.drag(f.stepLine(3), f.stepLine(3) + QPoint(60, 0));
        const int grown = f.value(2, 2) - 100;
        QVERIFY(grown > 10);
        QCOMPARE(f.value(2, 3), 100 - grown);
        for (int c = 3; c <= 5; ++c)
            QCOMPARE(f.times()[c - 1], tT[c - 1]);
        QVERIFY(std::abs(f.times()[1] - tT[1] - grown / 100.0) < 1e-4);
        QCOMPARE(f.undoText(), QString("&Undo Step Time"));
        f.undo();
        QCOMPARE(f.value(2, 2), 100);
        QCOMPARE(f.value(2, 3), 100);

        // Far past the next line: step 3 keeps one hundredth.
        f.drag(f.stepLine(3), f.stepLine(3) + QPoint(2000, 0));
        QCOMPARE(f.value(2, 2), 199);
        QCOMPARE(f.value(2, 3), 1);
        QCOMPARE(f.times()[3], tT[3]);
        f.undo();

        // With Shift the later steps move with it.
        f.drag(f.stepLine(3), f.stepLine(3) + QPoint(60, 0), Qt::ShiftModifier);
        const int shifted = f.value(2, 2) - 100;
        QVERIFY(shifted > 10);
        QCOMPARE(f.value(2, 3), 100);
        for (int c = 2; c <= 5; ++c)
            QVERIFY(std::abs(f.times()[c - 1] - tT[c - 1] - shifted / 100.0) < 1e-4);
        // The step lines follow the times: 320 commands a second at 9600 baud.
        QVERIFY(std::abs(f.plotWindow->model().columnSlot(3) - (200 + shifted) * 3.2) < 1.5);
    }

    void arrowKeysMoveTheSelectedHandle()
    {
        Fixture f;
        f.click(f.handle(0, 3));
        QCOMPARE(f.plot->state().selectedServo, 0);
        QCOMPARE(f.plot->state().selectedCol, 3);
        QCOMPARE(f.s.grid.currentRow(), 4);
        QCOMPARE(f.s.grid.currentColumn(), 3);
        struct Case {
            Qt::Key key;
            int col, value;
        };
        for (const Case& c : {Case{Qt::Key_Up, 3, 121}, Case{Qt::Key_PageUp, 3, 131}, Case{Qt::Key_Down, 3, 130},
                              Case{Qt::Key_PageDown, 3, 120}, Case{Qt::Key_PageDown, 3, 110},
                              Case{Qt::Key_Right, 4, 160}, Case{Qt::Key_Right, 5, 200},
                              Case{Qt::Key_PageUp, 5, 210}, Case{Qt::Key_PageUp, 5, 210}, Case{Qt::Key_Right, 5, 210},
                              Case{Qt::Key_Left, 4, 160}}) {
            QTest::keyClick(f.plot, c.key);
            QCOMPARE(f.plot->state().selectedCol, c.col);
            QCOMPARE(f.s.grid.currentColumn(), c.col);
            QCOMPARE(f.value(4, c.col), c.value);
        }
        // A run of keys on one handle is one step.
        QCOMPARE(f.undoText(), QString("&Undo Move Keyframe"));
        f.undo();
        QCOMPARE(f.value(4, 5), 200);
        QCOMPARE(f.value(4, 3), 110);
        f.undo();
        QCOMPARE(f.value(4, 3), 120);
    }

    void theContextMenuSetsInterpolationAsTheMenuDoes()
    {
        // Off Line and On Line, every code on every step: the plot's menu
        // offers what the Interpolation menu offers there, and its choice
        // leaves the grid as the menu's does.
        for (bool onLine : {false, true}) {
            for (int col = 1; col <= 5; ++col) {
                for (int code = 1; code <= 3; ++code) {
                    Fixture byMenu(onLine), byPlot(onLine);
                    for (Fixture* f : {&byMenu, &byPlot}) {
                        f->s.grid.setCell(1, 3, "3"); // a 3-point move over steps 3..5
                        f->s.grid.setCell(1, 4, "0");
                        f->w->refresh();
                        if (onLine)
                            f->goOnLine();
                    }
                    QTest::mouseClick(byMenu.w->grid()->viewport(), Qt::LeftButton, {},
                                      byMenu.w->grid()->cellRect(1, col).center());
                    byMenu.settle();
                    QAction* entry = byMenu.w->findChild<QAction*>(QStringLiteral("interpolationAction%1").arg(code));

                    // The middle of the step, or the right edge for the last one.
                    const auto g = byPlot.plot->geometryNow();
                    const auto& model = byPlot.plotWindow->model();
                    const double x = col < 5 ? g.xOf((model.columnSlot(col) + model.columnSlot(col + 1)) / 2)
                                             : g.area().right();
                    const QPoint at(static_cast<int>(x), 40);
                    QContextMenuEvent event(QContextMenuEvent::Mouse, at, byPlot.plot->mapToGlobal(at));
                    QApplication::sendEvent(byPlot.plot, &event);
                    byPlot.settle();
                    auto* editor = byPlot.plot->findChild<ui::CurveEditor*>("curveEditor");
                    QVERIFY(editor && editor->contextMenu());
                    QAction* choice = editor->contextMenu()->findChild<QAction*>(
                        QStringLiteral("stepInterpolationAction%1").arg(code));
                    QVERIFY(choice);
                    const QString where = QStringLiteral("online %1 col %2 code %3").arg(onLine).arg(col).arg(code);
                    QVERIFY2(choice->isEnabled() == entry->isEnabled(), qPrintable(where));
                    if (onLine) // Off Line the menu's checks are not kept
                        QVERIFY2(choice->isChecked() == entry->isChecked(), qPrintable(where));
                    entry->trigger();
                    choice->trigger();
                    editor->contextMenu()->close();
                    QVERIFY2(byPlot.cells() == byMenu.cells(), qPrintable(where));
                }
            }
        }
    }

    void thePlayEntriesAreOnTheTrajectoriesToolbarWithTheirShortcuts()
    {
        Fixture f(true);
        f.goOnLine();
        auto* bar = f.plotWindow->findChild<QToolBar*>("trajectoryPlayToolBar");
        QVERIFY(bar);
        QAction* loop = f.w->findChild<QAction*>("loopAction");
        QAction* from = f.w->findChild<QAction*>("playFromCurrentStepAction");
        QCOMPARE(loop->text(), QString("Loop"));
        QCOMPARE(from->text(), QString("Play from Current Step"));
        QVERIFY(bar->actions().contains(loop) && bar->actions().contains(from));
        QVERIFY(loop->isCheckable());

        // Pressed in the Trajectories window: Loop checks and unchecks, Play
        // from Current Step plays from the grid's current step.
        f.plotWindow->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(f.plotWindow));
        for (bool checked : {true, false}) {
            QTest::keyClick(f.plot, Qt::Key_L, Qt::ControlModifier);
            QCOMPARE(f.s.view.loopAction.checked, checked);
            QCOMPARE(loop->isChecked(), checked);
        }
        QTest::mouseClick(f.w->grid()->viewport(), Qt::LeftButton, {}, f.w->grid()->cellRect(1, 4).center());
        QTRY_COMPARE(int(f.s.vars.servosAtColumn), 4);
        f.line.clearLog();
        QTest::keyClick(f.plot, Qt::Key_F5, Qt::ShiftModifier);
        QTRY_COMPARE(f.s.view.status, std::string("Done."));
        QCOMPARE(int(f.s.vars.servosAtColumn), 5);
        QVERIFY(!f.line.sent.empty());
    }

    void onLineTheServosFollowOnceWhenTheDragEnds()
    {
        Fixture f(true);
        f.goOnLine();
        QTest::mouseClick(f.w->grid()->viewport(), Qt::LeftButton, {}, f.w->grid()->cellRect(4, 3).center());
        f.settle();
        QCOMPARE(int(f.s.vars.servosAtColumn), 3);
        f.line.clearLog();
        const QPoint from = f.handle(0, 3);
        f.drag(from, from - QPoint(0, 40), {}, [&] { QVERIFY(f.line.sent.empty()); });
        // It ends with the column's positions, the new one among them.
        auto endsAtColumn = [&](int col) {
            const auto cmds = f.line.commands();
            QVERIFY(cmds.size() >= 8);
            for (int k = 0; k < 8; ++k)
                QCOMPARE(cmds[cmds.size() - 8 + k], (std::pair<int, int>(k, f.value(4 + k, col))));
            QCOMPARE(int(f.s.vars.servosAtColumn), col);
        };
        endsAtColumn(3);
        QVERIFY(f.value(4, 3) > 150);

        // A handle of another step: the servos go there when it ends, as a
        // click on it takes them.
        f.line.clearLog();
        const QPoint other = f.handle(1, 4);
        f.drag(other, other + QPoint(0, 30), {}, [&] { QVERIFY(f.line.sent.empty()); });
        QVERIFY(f.value(5, 4) < 100);
        endsAtColumn(4);
        QCOMPARE(f.s.grid.currentColumn(), 4);
    }
};

QTEST_MAIN(CurveEditingTest)
#include "curve_editing_test.moc"
