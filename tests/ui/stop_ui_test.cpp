// Stopping a motion in the real window, offscreen: Esc and the Stop control
// (the Play all Sequence button while a motion runs) reach the core through
// the window's event handling; other input during the motion is dropped.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QCloseEvent>
#include <QAbstractButton>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <functional>

#include "app/editor_state.h"
#include "app/session_history.h"
#include "app/motion_stop.h"
#include "support/fake_line.h"
#include "support/main_window_fixture.h"
#include "support/scripted_prompter.h"
#include "ui/grid_view.h"
#include "ui/main_window.h"

using namespace kalvor;

class StopUiTest : public QObject {
    Q_OBJECT

    // On Line with five steps of 0.5 s, servo 1 swinging 100 units a step.
    struct Fixture : test::MainWindowFixture {
        QPushButton* play = nullptr;
        QStringList captionsDuring;

        Fixture() : MainWindowFixture(true)
        {
            swingServo1();
            s.savedRobot = s.robot; // as if read from its file
            w->findChild<QRadioButton*>("onLineRadio")->click();
            settle();
            QVERIFY(s.onLine());
            startHistory(s, true); // as if just opened: nothing to save
            play = w->findChild<QPushButton*>("playButton");
        }

        // Runs action at clock seconds after now, while the motion holds the
        // window (the events are posted, as the window system would queue them).
        void during(double after, const std::function<void()>& action)
        {
            const auto pump = s.onWorkProgress;
            const double at = clock.now + after;
            auto done = std::make_shared<bool>(false);
            s.onWorkProgress = [this, pump, at, action, done] {
                captionsDuring << play->text();
                if (!*done && clock.now >= at) {
                    *done = true;
                    action();
                }
                pump();
            };
        }
        void postKey(QWidget* to, int key, const QString& text = {})
        {
            QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
            QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
        }
        void postClick(QWidget* on)
        {
            const QPointF at = on->rect().center();
            const QPointF global = on->mapToGlobal(at);
            QCoreApplication::postEvent(
                on,
                new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(
                on,
                new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        }
    };

private slots:
    void escDuringPlayAllStopsItAndOtherInputIsDropped()
    {
        Fixture f;
        const QString caption = f.play->text();
        const std::string cell = f.s.grid.cell(6, 2);
        auto* offLine = f.w->findChild<QRadioButton*>("offLineRadio");
        // 1.25 s into steps of 0.5 s: within step 3. A digit for the grid and
        // a click on Off Line come first; neither may be carried out.
        f.during(1.25, [&] {
            f.postKey(f.w->grid(), Qt::Key_7, "7");
            f.postClick(offLine);
            f.postKey(f.w->grid(), Qt::Key_Escape);
        });
        QTest::mouseClick(f.play, Qt::LeftButton);
        f.settle();
        QCOMPARE(f.status(), QString::fromStdString(stoppedAtStepText(3)));
        QCOMPARE(f.s.vars.servosAtColumn, 3);
        QCOMPARE(f.s.grid.currentColumn(), 3);
        QVERIFY(f.captionsDuring.contains("Stop"));
        QCOMPARE(f.play->text(), caption);
        QVERIFY(f.play->isEnabled());

        // Nothing that came during the play runs afterwards.
        QApplication::processEvents();
        QVERIFY(f.s.onLine());
        QCOMPARE(f.s.grid.cell(6, 2), cell);
        QCOMPARE(f.status(), QString::fromStdString(stoppedAtStepText(3)));
    }

    void theStopControlStopsAColumnMove()
    {
        Fixture f;
        // Clicking step 5 moves the servos 1->2->3->4->5, 0.26 s a move; the
        // Stop control 0.4 s in falls in the move from step 2.
        f.during(0.4, [&] { f.postClick(f.play); });
        ui::GridView* g = f.w->grid();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->cellRect(4, 5).center());
        f.settle();
        QCOMPARE(f.status(), QString::fromStdString(stoppedAtStepText(2)));
        QCOMPARE(f.s.vars.servosAtColumn, 2);
        QCOMPARE(f.s.grid.currentColumn(), 2);
        QVERIFY(f.captionsDuring.contains("Stop"));
        QCOMPARE(f.play->text(), QString("&Play all Sequence"));
        // The press on Stop did not start a play afterwards.
        QApplication::processEvents();
        QCOMPARE(f.status(), QString::fromStdString(stoppedAtStepText(2)));
    }

    void closingDuringAPlayStopsItAndHomesFromWhereTheServosStand()
    {
        Fixture f;
        std::size_t sentAtStop = 0;
        f.during(1.25, [&] { QCoreApplication::postEvent(f.w.get(), new QCloseEvent); });
        const auto pump = f.s.onWorkProgress;
        f.s.onWorkProgress = [&, pump] {
            pump();
            auto* question = f.w->findChild<QMessageBox*>("stopAndQuitQuestion");
            if (!question || sentAtStop)
                return;
            for (QAbstractButton* b : question->buttons())
                if (b->text() == "Stop and Quit")
                    b->click();
            sentAtStop = f.line.sent.size();
        };
        // What the play left, read as it ends (the homing follows at once).
        std::size_t sentAtEnd = 0;
        QString statusAtEnd;
        QObject::connect(
            f.w.get(), &ui::MainWindow::motionRunning, f.w.get(),
            [&](bool running) {
                if (running || sentAtEnd)
                    return;
                sentAtEnd = f.line.sent.size();
                statusAtEnd = QString::fromStdString(f.s.view.status);
            });
        QTest::mouseClick(f.play, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(sentAtEnd > 0, 60000);
        QVERIFY(sentAtStop > 0);
        // The play ended at the stop, at a command boundary.
        QCOMPARE(sentAtEnd, sentAtStop);
        QCOMPARE(sentAtStop % 3, std::size_t(0));
        QCOMPARE(statusAtEnd, QString::fromStdString(stoppedAtStepText(3)));
        const auto played = f.line.commands();
        int servo1 = -1;
        for (const auto& [servo, p] : played)
            if (servo == 0)
                servo1 = p;
        QVERIFY(servo1 != 127 && servo1 != 227);

        // Then the window goes Off Line, homing the servos from where they
        // stand, and closes.
        QTRY_VERIFY(!f.w->isVisible());
        QVERIFY(f.s.offLine());
        const auto all = f.line.commands();
        QVERIFY(all.size() > played.size());
        for (std::size_t i = played.size(); i < all.size(); ++i)
            if (all[i].first == 0) {
                QVERIFY2(std::abs(all[i].second - servo1) <= 2, "servo 1 jumped");
                break;
            }
    }
};

QTEST_MAIN(StopUiTest)
#include "stop_ui_test.moc"
