// The real main window, offscreen: keys and clicks go through the widgets.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWindow>
#include <QtTest>

#include "app/editor_state.h"
#include "support/fake_line.h"
#include "support/main_window_fixture.h"
#include "support/robot_setup.h"
#include "support/scripted_prompter.h"
#include "ui/grid_view.h"
#include "ui/main_window.h"
#include "ui/position_bar.h"
#include "ui/virtual_ssc_window.h"
#include "link/virtual_ssc.h"

using namespace kalvor;

// Each private slot is a separate case with its own fixture. Its argument says whether the serial
// port opens, which decides whether the window can go On Line. Input goes through QTest or through
// events sent to the real widgets.
class MainWindowTest : public QObject {
    Q_OBJECT

    struct Fixture : test::MainWindowFixture {
        explicit Fixture(bool portOpen) : MainWindowFixture(portOpen) {}
        // Clicks the centre of the cell's rectangle on the grid's viewport, so the click passes
        // through GridView's own mouse handling, as a user's click would.
        void click(int row, int col)
        {
            ui::GridView* g = w->grid();
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->cellRect(row, col).center());
        }
    };

private slots:
    void startUpShowsTheLabelledGrid()
    {
        Fixture f(false);
        // As the title bar shows it: without the asterisk of unsaved changes.
        QCOMPARE(f.w->windowHandle()->title(), QString("Kalvor 2.0 - SSC Data Sending Environment"));
        // The fixture's configuration path points into a directory that does not exist, so startup
        // reports the failed load on the status line.
        QCOMPARE(f.status(), QString("Error getting /nonexistent/kalvor-ui-test/Default.CFG config."));
        // Row 4 is the first of the servo rows 4..11, which the other cases loop over, and it
        // starts at 127.
        QCOMPARE(f.s.grid.cell(4, 1), std::string("127"));
        QVERIFY(!f.w->findChild<QRadioButton*>("onLineRadio")->isChecked());
        QVERIFY(!f.w->findChild<QRadioButton*>("offLineRadio")->isChecked());
        // With nothing changed since start, Save is disabled.
        QVERIFY(!f.w->findChild<QAction*>("saveDataAction")->isEnabled());
    }

    void typingIntoACell()
    {
        Fixture f(false);
        // Raising every servo's upper limit to 255 keeps the 150 typed below inside the limits, so
        // no message box appears.
        for (int r = 4; r <= 11; ++r)
            f.s.robot.atRow(r).upper = 255;
        f.click(5, 1);
        QCOMPARE(f.s.grid.currentRow(), 5);
        // Three backspaces clear the cell's three digits, "127". The stored result "150" then
        // shows that the typed leading zero is not kept.
        QTest::keyClick(f.w->grid(), Qt::Key_Backspace);
        QTest::keyClick(f.w->grid(), Qt::Key_Backspace);
        QTest::keyClick(f.w->grid(), Qt::Key_Backspace);
        QTest::keyClicks(f.w->grid(), "0150");
        // Down both commits the edit and moves the current row from 5 to 6.
        QTest::keyClick(f.w->grid(), Qt::Key_Down);
        QCOMPARE(f.s.grid.cell(5, 1), std::string("150"));
        QCOMPARE(f.s.grid.currentRow(), 6);
        QVERIFY(f.prompter.boxes.empty());

        // Above the limit: corrected, with the message box.
        f.click(6, 1);
        // The resulting value exceeds the limit of 255, so Return stores 255 and the prompter
        // records exactly one message.
        QTest::keyClicks(f.w->grid(), "9");
        QTest::keyClick(f.w->grid(), Qt::Key_Return);
        QCOMPARE(f.s.grid.cell(6, 1), std::string("255"));
        QCOMPARE(f.prompter.texts(), std::vector<std::string>{"The maximum value is 255"});
    }

    void enterOnTheDtRowMovesToTheStepTimeBox()
    {
        Fixture f(false);
        // Row 2 is the dt row. Return on it sends the focus to the step time box instead of moving
        // down the grid.
        f.click(2, 1);
        QTest::keyClicks(f.w->grid(), "25");
        QTest::keyClick(f.w->grid(), Qt::Key_Return);
        auto* box = f.w->findChild<QLineEdit*>("stepTimeBox");
        QCOMPARE(QApplication::focusWidget(), box);
        QTest::keyClicks(box, "40");
        // Text typed into the box is written to the dt cell of the current column.
        QCOMPARE(f.s.grid.cell(2, 1), std::string("40"));
        QTest::keyClick(box, Qt::Key_Return); // back to the grid: tT follows
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.w->grid()));
        // Back in the grid, row 3 (tT) shows 0.4 for a dt of 40.
        QCOMPARE(f.s.grid.cell(3, 1), std::string("0.4"));
    }

    void clickingTheSpareColumnAddsAStep()
    {
        Fixture f(false);
        // A fresh grid has three columns, and column 2 is the spare one. Clicking it appends a
        // step, making four columns.
        f.click(6, 2);
        QCOMPARE(f.s.grid.columnCount(), 4);
        QCOMPARE(f.status(), QString("New col inserted at the end of data grid."));
    }

    void newSequenceStatus()
    {
        Fixture f(true);
        // Widening to 8 columns first shows that New Sequence cuts the grid back to 3. With the
        // port open, it also goes On Line.
        f.s.grid.setColumnCount(8);
        f.w->findChild<QAction*>("newSequenceAction")->trigger();
        f.settle();
        QCOMPARE(f.s.grid.columnCount(), 3);
        QCOMPARE(f.status(), QString("Online operation enabled."));
        QVERIFY(f.w->findChild<QRadioButton*>("onLineRadio")->isChecked());
    }

    void draggingABarMovesTheServo()
    {
        Fixture f(true);
        test::setLimits(f.s.robot, 20, 235);
        f.w->findChild<QRadioButton*>("onLineRadio")->click();
        // Waits out the motion that going On Line starts, so it cannot add to the command log
        // cleared next.
        test::waitForMotion(*f.w);
        QVERIFY(f.s.onLine());
        f.line.clearLog();
        auto* bar = f.w->findChild<ui::PositionBar*>("positionBar2");
        QVERIFY(bar);
        // Press where the scale meets the cell's value, then drag right by
        // 2100 twips' worth: the left button maps that to 255 units, held at
        // the upper limit and shown light red.
        const QPoint start(10, bar->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, start, bar->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(bar, &press);
        f.settle();
        const QPoint a(30, start.y());
        QMouseEvent move1(QEvent::MouseMove, a, bar->mapToGlobal(a), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move1);
        f.settle();
        // Offset R(150 * 255 / 2100 - 127) = -109; R(450 * 255 / 2100 + 109) = 164.
        QCOMPARE(f.s.grid.cell(6, 1), std::string("164"));
        const QPoint b(200, start.y());
        QMouseEvent move2(QEvent::MouseMove, b, bar->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move2);
        f.settle();
        // The move to x = 200 would give more than the upper limit of 235, so the cell is held at
        // 235 and the bar turns light red.
        QCOMPARE(f.s.grid.cell(6, 1), std::string("235"));
        QCOMPARE(f.s.view.barColour[2], BarColour::LightRed);
        const auto cmds = f.line.commands();
        // Only the two moves send: the press sends nothing. Each command pairs servo index 2 (bar
        // 2, grid row 6) with the position.
        QCOMPARE(cmds.size(), size_t(2));
        QCOMPARE(cmds[0], (std::pair<int, int>(2, 164)));
        QCOMPARE(cmds[1], (std::pair<int, int>(2, 235)));

        // Off Line the cell follows and nothing is sent.
        f.w->findChild<QRadioButton*>("offLineRadio")->click();
        test::waitForMotion(*f.w);
        f.line.clearLog();
        // Off Line, Left lowers the cell by one, from 235 to 234, and the line stays silent.
        QTest::keyClick(bar, Qt::Key_Left);
        QCOMPARE(f.s.grid.cell(6, 1), std::string("234"));
        QVERIFY(f.line.sent.empty());
    }

    void exitFromTheMenuAsksFirst()
    {
        Fixture f(false);
        // The prompter's answers are used in order: Cancel for the first exit, so the window
        // stays, then Ok for the second.
        f.prompter.answers = {MsgAnswer::Cancel, MsgAnswer::Ok};
        auto* exit = f.w->findChild<QAction*>("exitAction");
        exit->trigger();
        // QTRY_ spins the event loop, because the question may come only after trigger() returns.
        QTRY_COMPARE(f.prompter.boxes.size(), size_t(1));
        QVERIFY(f.w->isVisible());
        exit->trigger();
        QTRY_VERIFY(!f.w->isVisible());
        QCOMPARE(f.prompter.boxes.size(), size_t(2));
        QVERIFY(f.s.offLine());
    }

    void dragSelectsFromThePressedCell()
    {
        Fixture f(false);
        ui::GridView* g = f.w->grid();
        // Pressing on the spare column appends a step and moves the current
        // cell to row 3; the drag still starts where the press was.
        const QPoint from = g->cellRect(5, 2).center();
        QTest::mousePress(g->viewport(), Qt::LeftButton, {}, from);
        QCOMPARE(f.s.grid.currentRow(), 3);
        const QPoint to = g->cellRect(7, 2).center();
        QMouseEvent move(QEvent::MouseMove, to, g->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(g->viewport(), &move);
        QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, to);
        // The selection starts at the pressed row 5 even though the press moved the current row to
        // 3.
        QCOMPARE(f.s.grid.selectionStartRow(), 5);
        QCOMPARE(f.s.grid.selectionEndRow(), 7);
        QCOMPARE(f.s.grid.selectionStartColumn(), 2);
        QCOMPARE(f.s.grid.selectionEndColumn(), 2);
    }

    void dragRunsIntoTheSpareColumnForDelete()
    {
        Fixture f(false);
        EditorGrid& grid = f.s.grid;
        // Five columns: labels in 0, steps in 1..3, and the spare column in 4. Row 4 holds
        // 101..103 so the survivor can be identified.
        grid.setColumnCount(5);
        for (int k = 1; k <= 3; ++k) {
            grid.setCell(0, k, std::to_string(k));
            grid.setCell(4, k, std::to_string(100 + k));
        }
        ui::GridView* g = f.w->grid();
        const QPoint from = g->cellRect(4, 2).center();
        QTest::mousePress(g->viewport(), Qt::LeftButton, {}, from);
        const QPoint to = g->cellRect(6, 4).center(); // the spare column
        QMouseEvent move(QEvent::MouseMove, to, g->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(g->viewport(), &move);
        QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, to);
        QCOMPARE(grid.selectionStartColumn(), 2);
        QCOMPARE(grid.selectionEndColumn(), 4);
        // A selection that reaches the spare column deletes from column 2 to the end. That leaves
        // the label column and step 1, which keeps its 101.
        f.w->findChild<QAction*>("deleteColumnsAction")->trigger();
        QCOMPARE(f.status(), QString("Old cols from 2 to the end deleted."));
        QCOMPARE(grid.columnCount(), 3);
        QCOMPARE(grid.cell(4, 1), std::string("101"));
    }

    void aLostLineDuringPlayStaysOnTheStatusLine()
    {
        Fixture f(true);
        EditorGrid& grid = f.s.grid;
        for (int r = 4; r <= 11; ++r)
            f.s.robot.atRow(r).upper = 255;
        // Two steps, with every servo at 20 in step 1 and 230 in step 2, so Play has something to
        // send.
        grid.setColumnCount(4);
        for (int k = 1; k <= 2; ++k) {
            grid.setCell(0, k, std::to_string(k));
            grid.setCell(1, k, k == 1 ? "1" : "0");
            grid.setCell(2, k, "100");
            for (int r = 4; r <= 11; ++r)
                grid.setCell(r, k, k == 1 ? "20" : "230");
        }
        f.w->findChild<QRadioButton*>("onLineRadio")->click();
        test::waitForMotion(*f.w);
        QVERIFY(f.s.onLine());
        auto* play = f.w->findChild<QPushButton*>("playButton");
        QVERIFY(play->isEnabled());
        play->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(play));
        // From here on every write to the line fails, so Play's first send fails.
        f.line.failWrites = true;
        QTest::mouseClick(play, Qt::LeftButton);
        f.settle();
        // The failed send takes the window Off Line and disables Play. The message is in both the
        // status widget and the view state, so a refresh keeps it.
        QVERIFY(!f.s.onLine());
        QVERIFY(!play->isEnabled());
        QCOMPARE(f.status(), QString("Playback stopped: the serial line failed."));
        QCOMPARE(f.s.view.status, std::string("Playback stopped: the serial line failed."));

        // The user's own choice of a bar shows its hint.
        auto* bar = f.w->findChild<ui::PositionBar*>("positionBar3");
        // Clicking a bar is the user's own action, so its hint replaces the playback message.
        QTest::mouseClick(bar, Qt::LeftButton);
        QCOMPARE(f.status(), QString("Use arrows / Drag with mouse to move servos. Right button is slower movement."));
    }

    void theBoardWindowLeavesTheFocusWithTheMainWindow()
    {
        Fixture f(false);
        f.w->activateWindow();
        // Activation arrives through the window system, so QTRY_ waits for it.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(f.w.get()));
        ui::VirtualSscWindow board(std::make_shared<VirtualSsc>());
        ui::showBesideMainWindow(board, *f.w);
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        // The board is shown without activating, and the short wait lets any late activation
        // arrive before the active window is checked.
        QVERIFY(board.testAttribute(Qt::WA_ShowWithoutActivating));
        QTest::qWait(50);
        QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(f.w.get()));
        // Ctrl+O right away reaches File > Open Data...
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f.w.get(), Qt::Key_O,
                        Qt::ControlModifier);
        // A single open dialog passed through the prompter, with the Open Data title, shows that
        // the shortcut reached the main window.
        QCOMPARE(f.prompter.dialogs.size(), size_t(1));
        QCOMPARE(f.prompter.dialogs[0].title, std::string("Open data ..."));
    }

    void stepTimeBoxTakesDigitsAndAlwaysGivesEnterBack()
    {
        Fixture f(false);
        f.s.grid.setCell(2, 1, "1.5"); // as a file may hold it
        f.click(4, 1);
        auto* box = f.w->findChild<QLineEdit*>("stepTimeBox");
        // Clicking a cell of step 1 loads that step's dt text into the box unchanged, even though
        // it is not a whole number.
        QCOMPARE(box->text(), QString("1.5"));
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, "a7-");
        // The letter and the minus sign are dropped; only the digit reaches both the box and the
        // dt cell.
        QCOMPARE(box->text(), QString("7"));
        QCOMPARE(f.s.grid.cell(2, 1), std::string("7"));
        f.s.grid.setCell(2, 1, "1.5");
        f.click(4, 1);
        box->setFocus();
        // Even with "1.5" left in the box, Return gives the focus back to the grid.
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.w->grid()));
    }

    // Tab follows the page: Mode, Time set, the notes and the buttons row by
    // row, the grid, the bars. The two mode buttons are one stop (the chosen
    // one) and the arrow keys choose between them.
    void tabFollowsTheWindowsVisualOrder()
    {
        Fixture f(true);
        f.w->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(f.w.get()));
        auto* offLine = f.w->findChild<QRadioButton*>("offLineRadio");
        auto* onLine = f.w->findChild<QRadioButton*>("onLineRadio");
        offLine->click();
        test::waitForMotion(*f.w);
        QVERIFY(f.s.offLine());
        QStringList expected = {"speedSlider", "autotimeButton", "stepTimeBox", "notesBox", "goToFirstColumnButton",
                                "homeServosButton", "sequenceGrid"};
        for (int k = 0; k < 8; ++k)
            expected << QStringLiteral("positionBar%1").arg(k);
        // After the last bar, Tab wraps round to the checked mode button, Off Line here, as the
        // single stop for the pair.
        expected << "offLineRadio"; // and round again
        // Starting on Off Line with a tab focus reason makes the first Tab go to the speed slider.
        offLine->setFocus(Qt::TabFocusReason);
        QStringList visited;
        for (int i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, expected);

        // An arrow chooses the other mode (which, as a click would, hands
        // the focus to the grid) and moves the stop there.
        QTest::keyClick(offLine, Qt::Key_Up);
        f.settle();
        QVERIFY(f.s.onLine());
        QVERIFY(onLine->isChecked() && !offLine->isChecked());
        auto* slider = f.w->findChild<QWidget*>("speedSlider");
        slider->setFocus(Qt::TabFocusReason);
        // Shift+Tab from the slider now lands on On Line, the checked button, so the stop moved
        // with the choice.
        QTest::keyClick(slider, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(onLine));
        QTest::keyClick(onLine, Qt::Key_Down);
        QVERIFY(f.s.offLine());
    }

    void quitQuestionCancelThenOk()
    {
        Fixture f(false);
        f.prompter.answers = {MsgAnswer::Cancel, MsgAnswer::Ok};
        // close() goes through the quit question. Cancel keeps the window visible and leaves it
        // Off Line only after the second close, answered Ok.
        f.w->close();
        QVERIFY(f.w->isVisible());
        QVERIFY(!f.s.offLine());
        f.w->close();
        QVERIFY(!f.w->isVisible());
        QVERIFY(f.s.offLine());
        QCOMPARE(f.prompter.boxes.size(), size_t(2));
        // Only the first question's text is checked; both closes counted one box each.
        QCOMPARE(f.prompter.boxes[0].text, std::string("Do you want to Quit?"));
    }
};

// QTEST_MAIN supplies main(), and the .moc include is needed for the Q_OBJECT class in this .cpp.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
