// The real main window, offscreen: input during a play is dropped, a close
// request during a play asks to stop and quit, undo through the keys and the
// Edit menu, the unsaved-changes asterisk, and the Window menu.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QWindow>
#include <QtTest>

#include "app/editor_state.h"
#include "app/session_history.h"
#include "support/fake_line.h"
#include "support/main_window_fixture.h"
#include "support/robot_setup.h"
#include "support/scripted_prompter.h"
#include "ui/grid_view.h"
#include "ui/main_window.h"
#include "ui/tool_windows.h"

using namespace kalvor;

class SafetyTest : public QObject {
    Q_OBJECT

    struct Fixture : test::MainWindowFixture {
        Fixture() : MainWindowFixture(true)
        {
            test::setLimits(s.robot, 10, 240);
            test::setVelocities(s.robot, {20, 20, 20, 20, 20});
            for (int r = 4; r <= 11; ++r)
                s.robot.atRow(r).home = 127;
            s.savedRobot = s.robot; // as if read from its file
        }
        // Four steps of a second each, On Line.
        void playableSequence()
        {
            EditorGrid& g = s.grid;
            g.setColumnCount(6);
            for (int k = 1; k <= 4; ++k) {
                g.setCell(0, k, std::to_string(k));
                g.setCell(1, k, k == 4 ? "0" : "1");
                g.setCell(2, k, "100");
                for (int r = 4; r <= 11; ++r)
                    g.setCell(r, k, std::to_string(60 + 30 * k));
            }
            w->findChild<QRadioButton*>("onLineRadio")->click();
            settle();
            QVERIFY(s.onLine());
            startHistory(s, true); // as if just opened: nothing to save
        }
        // Runs `during` once, from inside the next motion, late enough that
        // the window repaints (and takes in events) afterwards.
        void duringTheNextMotion(std::function<void()> during)
        {
            auto pump = s.onWorkProgress;
            auto once = std::make_shared<std::function<void()>>(std::move(during));
            s.onWorkProgress = [pump, once] {
                if (*once) {
                    (*once)();
                    *once = nullptr;
                    QThread::msleep(25);
                }
                pump();
            };
        }
        void postClick(QWidget* target)
        {
            const QPointF at = QRectF(target->rect()).center();
            for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(
                    target,
                    new QMouseEvent(type, at, target->mapToGlobal(at), Qt::LeftButton,
                                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
        }
        void postKey(QWidget* target, Qt::Key key)
        {
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
        }
        QAction* action(const char* name) const { return w->findChild<QAction*>(name); }
    };

private slots:
    void inputDuringAPlayIsDropped()
    {
        Fixture f;
        f.playableSequence();
        auto* offLine = f.w->findChild<QRadioButton*>("offLineRadio");
        f.w->grid()->setFocus();
        f.duringTheNextMotion([&] {
            f.postClick(offLine);
            f.postKey(f.w->grid(), Qt::Key_Left);
        });
        f.w->findChild<QPushButton*>("playButton")->click();
        f.settle();
        QCOMPARE(f.status(), QString("Done."));
        const std::size_t sentByPlay = f.line.sent.size();
        QTest::qWait(50);
        QCoreApplication::processEvents();

        // Neither the click on Off Line nor the arrow key was carried out,
        // during the play or after it.
        QVERIFY(f.s.onLine());
        QCOMPARE(f.s.grid.currentColumn(), 4);
        QCOMPARE(f.s.vars.servosAtColumn, std::int16_t(4));
        QCOMPARE(f.line.sent.size(), sentByPlay);

        // The same input now, with nothing playing, is carried out.
        f.postKey(f.w->grid(), Qt::Key_Left);
        QTRY_COMPARE(f.s.grid.currentColumn(), 3);
        f.settle();
        QVERIFY(f.line.sent.size() > sentByPlay);
        f.postClick(offLine);
        QTRY_VERIFY(!f.s.onLine());
    }

    void closingDuringAPlayAsksToStopAndQuit()
    {
        Fixture f;
        f.playableSequence();
        QMessageBox* question = nullptr;
        bool stopRequested = false;
        f.duringTheNextMotion([&] { QCoreApplication::postEvent(f.w.get(), new QCloseEvent); });
        // The answer comes in while the motion still runs.
        auto pump = f.s.onWorkProgress;
        f.s.onWorkProgress = [&, pump] {
            pump();
            if (!question && (question = f.w->findChild<QMessageBox*>("stopAndQuitQuestion"))) {
                for (QAbstractButton* b : question->buttons())
                    if (b->text() == "Stop and Quit")
                        b->click();
                stopRequested = f.s.stopRequested();
            }
        };
        f.w->findChild<QPushButton*>("playButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(question, 60000);
        QVERIFY(stopRequested);
        // After the motion: Off Line (the servos go home) and the window goes.
        QTRY_VERIFY(!f.w->isVisible());
        QVERIFY(f.s.offLine());
        QVERIFY2(f.prompter.boxes.empty(), "no second question");
    }

    void undoAndRedoFromTheKeysAndTheMenu()
    {
        Fixture f;
        QVERIFY(!f.action("undoAction")->isEnabled());
        QVERIFY(!f.w->isWindowModified());
        ui::GridView* g = f.w->grid();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->cellRect(5, 1).center());
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(g, Qt::Key_Backspace);
        QTest::keyClicks(g, "45");
        QTest::keyClick(g, Qt::Key_Return);
        QCOMPARE(f.s.grid.cell(5, 1), std::string("45"));
        QCOMPARE(f.action("undoAction")->text(), QString("&Undo Typing"));
        QVERIFY(f.w->isWindowModified());
        QVERIFY(f.w->windowHandle()->title().endsWith("*"));

        QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.s.grid.cell(5, 1), std::string("127"));
        QVERIFY(!f.w->isWindowModified());
        QCOMPARE(f.action("redoAction")->text(), QString("&Redo Typing"));
        QTest::keyClick(g, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(f.s.grid.cell(5, 1), std::string("45"));

        // The notes box leaves Ctrl+Z to the window: the notes are a step too.
        auto* notes = f.w->findChild<QPlainTextEdit*>("notesBox");
        notes->setFocus();
        QTest::keyClicks(notes, "wave");
        QCOMPARE(f.action("undoAction")->text(), QString("&Undo Notes"));
        QTest::keyClick(notes, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(notes->toPlainText(), QString());
        QCOMPARE(f.s.grid.cell(5, 1), std::string("45"));
        QCOMPARE(f.action("undoAction")->text(), QString("&Undo Typing"));
        f.action("undoAction")->trigger();
        QCOMPARE(f.s.grid.cell(5, 1), std::string("127"));
    }

    void aClosedToolWindowComesBackFromTheWindowMenu()
    {
        Fixture f;
        QMenu* menu = f.w->windowMenu();
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), QString("windowMenu"));
        QWidget board(nullptr, Qt::Window);
        board.setWindowTitle("Virtual SSC");
        QAction* entry = ui::addToolWindowEntry(menu, &board, "Virtual SSC", "virtualSscAction");
        f.w->refresh();
        QVERIFY(menu->menuAction()->isVisible());
        board.show();
        QVERIFY(board.close());
        QVERIFY(!board.isVisible());
        entry->trigger();
        QVERIFY(board.isVisible());
    }
};

QTEST_MAIN(SafetyTest)
#include "safety_test.moc"
