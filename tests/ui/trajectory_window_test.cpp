// The Trajectories window beside the real main window, offscreen.
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <set>

#include <QSpinBox>

#include "app/editor_state.h"
#include "app/session_history.h"
#include "app/sound_commands.h"
#include "motion/trajectory.h"
#include "sound/stand_in_output.h"
#include "../sound/sound_files.h"
#include "support/fake_line.h"
#include "support/scripted_prompter.h"
#include "ui/grid_view.h"
#include "ui/main_window.h"
#include "ui/qt_prompter.h"
#include "ui/trajectory_plot.h"
#include "ui/trajectory_window.h"

using namespace kalvor;

// Drives the Trajectories window next to a real main window. It covers the menu toggle and saved
// visibility, clicks and drags on the plot, redraw after grid edits, grouped warnings, a sound
// lane with tap timing, and picture export.
class TrajectoryWindowTest : public QObject {
    Q_OBJECT

    struct Fixture {
        EditorState s;
        test::ScriptedPrompter prompter;
        test::VirtualClock clock;
        // The fake line reads the virtual clock, so timing in these tests follows that clock, not
        // wall time.
        test::FakeLine line{&clock};
        // The temporary folder holds the settings file and any exported pictures, and is removed
        // with the fixture.
        QTemporaryDir dir;
        std::unique_ptr<QSettings> settings;
        std::unique_ptr<ui::MainWindow> w;
        // Installed hidden; showPlot or bringUp makes it visible.
        ui::TrajectoryWindow* plotWindow = nullptr;
        Fixture()
        {
            s.prompter = &prompter;
            s.clock = &clock;
            s.line = &line;
            s.configDir = "/nonexistent/kalvor-ui-test";
            settings = std::make_unique<QSettings>(dir.filePath("windows.ini"), QSettings::IniFormat);
            w = std::make_unique<ui::MainWindow>(s);
            w->show();
            w->startUp();
            // The trajectory window attaches to the main window and reads and writes its
            // visibility, hidden servos and picture folder through settings.
            plotWindow = ui::installTrajectoryWindow(*w, s, settings.get(), nullptr);
            // Five steps of servo 1 going up by 40, Off Line.
            EditorGrid& g = s.grid;
            g.setColumnCount(7);
            for (int c = 1; c <= 5; ++c) {
                g.setCell(0, c, std::to_string(c));
                // Steps 1 to 4 have row 1 set to 2 and row 2 set to 100. Step 5 has 0 and an empty
                // row 2.
                g.setCell(1, c, c < 5 ? "2" : "0");
                g.setCell(2, c, c < 5 ? "100" : "");
                for (int r = 4; r <= 11; ++r)
                    g.setCell(r, c, r == 4 ? std::to_string(40 * c) : "127");
            }
            for (int r = 4; r <= 11; ++r)
                s.robot.atRow(r).upper = 255;
            // The grid was filled directly, so refresh makes the window and the plot model take it
            // up.
            w->refresh();
        }
        // Opens the plot the way a user would, through the Window menu's action, and waits until
        // it is on screen.
        void showPlot()
        {
            w->findChild<QAction*>("trajectoriesAction")->trigger();
            QVERIFY(QTest::qWaitForWindowExposed(plotWindow));
        }
        // Clicks the centre of a grid cell so selection changes go through the window's own
        // handling.
        void clickCell(int row, int col)
        {
            ui::GridView* g = w->grid();
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->cellRect(row, col).center());
        }
    };

private slots:
    // A sound attached: its lane under the curves, the offset on the
    // toolbar, and Tap Step Times from the keyboard as one undo step.
    void soundLaneOffsetAndTapping()
    {
        Fixture f;
        test::TempFolder dir;
        const std::string wav = dir / "v.wav";
        QVERIFY(test::writeSine(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 8));
        double now = 0;
        sound::StandInSoundOutput out([&now] { return now; });
        f.s.sound.output = &out;
        auto* tapAction = f.w->findChild<QAction*>("tapStepTimesAction");
        // Tap Step Times stays disabled until a sound is attached.
        QVERIFY(tapAction && !tapAction->isEnabled());
        QCOMPARE(tapAction->shortcut(), QKeySequence("Ctrl+T"));
        f.w->run([&] { attachSoundFile(f.s, wav); });
        // Restarting history and clearing sound.changed leaves nothing unsaved. The later
        // hasUnsavedChanges check can then only come from the offset edit.
        startHistory(f.s, true);
        f.s.sound.changed = false;
        QVERIFY(tapAction->isEnabled());
        f.showPlot();
        QVERIFY(f.plotWindow->plot()->state().sound != nullptr);
        QVERIFY(!f.plotWindow->plot()->geometryNow().lane().isEmpty());

        auto* offset = f.plotWindow->findChild<QSpinBox*>("soundOffsetBox");
        QVERIFY(offset && offset->isEnabled());
        // The box is in milliseconds and the plot in seconds: -150 ms becomes -0.15.
        offset->setValue(-150);
        QCOMPARE(f.s.sound.track->offsetMs, -150);
        QCOMPARE(f.plotWindow->plot()->state().soundOffset, -0.15);
        QVERIFY(hasUnsavedChanges(f.s));

        // Row 2 of column 2 is step 2's time, where tapping starts.
        f.clickCell(2, 2);
        tapAction->trigger();
        // Taps at 0.4 s and 1.1 s. The expected 40 and 70 below stand in the same ratio as 0.4 s
        // and the 0.7 s gap between the taps.
        for (double at : {0.4, 1.1}) {
            now = at;
            QTest::keyClick(f.w->grid(), Qt::Key_Space);
        }
        // Escape ends tapping and writes the times. QTRY_COMPARE then waits for the cell to
        // change.
        QTest::keyClick(f.w->grid(), Qt::Key_Escape);
        QTRY_COMPARE(f.s.grid.cell(2, 2), std::string("40"));
        QCOMPARE(f.s.grid.cell(2, 3), std::string("70"));
        QCOMPARE(f.s.grid.cell(2, 1), std::string("100")); // steps before it keep their times
        QCOMPARE(f.s.grid.cell(2, 4), std::string("100")); // and so do those after the taps
        // All taps form a single undo step named after the command.
        QCOMPARE(f.w->findChild<QAction*>("undoAction")->text(), QString("&Undo Tap Step Times"));
        f.w->findChild<QAction*>("undoAction")->trigger();
        QCOMPARE(f.s.grid.cell(2, 2), std::string("100"));
        // out was declared after f, so it is destroyed first. Clearing the pointer keeps f's
        // teardown from reaching a destroyed output.
        f.s.sound.output = nullptr;
    }

    void theWindowMenuShowsItAndClosingHidesIt()
    {
        Fixture f;
        QVERIFY(!f.plotWindow->isVisible());
        QCOMPARE(f.w->findChild<QAction*>("trajectoriesAction")->text(), QString("Trajectories"));
        f.showPlot();
        QCOMPARE(f.plotWindow->windowTitle(), QString("Trajectories"));
        QCOMPARE(f.plotWindow->model().steps(), 5);
        f.plotWindow->close();
        QVERIFY(!f.plotWindow->isVisible());
        // Closing the window stores it as not visible in the settings.
        QVERIFY(!f.settings->value("trajectories/visible").toBool());
        f.showPlot();
        QVERIFY(f.settings->value("trajectories/visible").toBool());

        // The next run shows it again, with the servos the user hid.
        f.plotWindow->findChild<QCheckBox*>("servoCheckBox3")->setChecked(false);
        // A second install on the same settings acts like the next run, restoring visibility and
        // the servo check boxes.
        auto* again = ui::installTrajectoryWindow(*f.w, f.s, f.settings.get(), nullptr);
        QVERIFY(again->isVisible());
        QVERIFY(!again->findChild<QCheckBox*>("servoCheckBox3")->isChecked());
        // Unchecking servoCheckBox3 hides shown[2]; shown[0] stays visible.
        QVERIFY(!again->plot()->state().shown[2]);
        QVERIFY(again->plot()->state().shown[0]);
    }

    void aClickAtAStepsTimeSelectsThatColumn()
    {
        Fixture f;
        f.showPlot();
        ui::TrajectoryPlot* plot = f.plotWindow->plot();
        const auto& model = f.plotWindow->model();
        for (int col : {3, 1, 4}) {
            const auto g = plot->geometryNow();
            // Three pixels right of the column's step line and at value 128 keeps the click off
            // the line itself and the handles a drag would move.
            const double x = g.xOf(model.columnSlot(col)) + 3;
            QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(static_cast<int>(x), static_cast<int>(g.yOf(128))));
            QCOMPARE(f.s.grid.currentColumn(), col);
            QCOMPARE(plot->state().currentCol, col);
        }
        // A drag pans instead of selecting (away from the step lines and
        // handles, which a drag moves).
        plot->state().span = model.totalSlots() / 4.0;
        const auto g = plot->geometryNow();
        // This point is 20 pixels right of step 2's line, near the top, away from lines and
        // handles. The drag moves 60 pixels left.
        const QPoint from(static_cast<int>(g.xOf(model.columnSlot(2))) + 20, 100);
        QTest::mousePress(plot, Qt::LeftButton, {}, from);
        QTest::mouseMove(plot, from - QPoint(60, 0));
        QTest::mouseRelease(plot, Qt::LeftButton, {}, from - QPoint(60, 0));
        // Column 4, set by the last click above, stays current, so the drag selected nothing.
        QCOMPARE(f.s.grid.currentColumn(), 4);
        // A positive first slot shows that the view scrolled.
        QVERIFY(plot->state().slot0 > 0);
    }

    void anEditInTheGridRedraws()
    {
        Fixture f;
        f.showPlot();
        const auto& model = f.plotWindow->model();
        // Halfway between steps 3 and 4, servo 1's value depends on step 4's value.
        const double during = (model.columnSlot(3) + model.columnSlot(4)) / 2;
        const int before = model.heldAt(0, during);
        const unsigned long revision = model.revision();
        // Row 4, column 4 holds servo 1's 160 for step 4. Three backspaces clear it, "20" is typed
        // in, and Down commits it.
        f.clickCell(4, 4);
        QTest::keyClick(f.w->grid(), Qt::Key_Backspace);
        QTest::keyClick(f.w->grid(), Qt::Key_Backspace);
        QTest::keyClick(f.w->grid(), Qt::Key_Backspace);
        QTest::keyClicks(f.w->grid(), "20");
        QTest::keyClick(f.w->grid(), Qt::Key_Down);
        QCOMPARE(f.s.grid.cell(4, 4), std::string("20"));
        QVERIFY(model.revision() != revision);
        // 20 is far below the 160 it replaced, so the curve between steps 3 and 4 drops.
        QVERIFY(model.heldAt(0, during) < before);

        // A sequence that cannot be generated shows why instead of curves.
        f.s.grid.setCell(2, 2, "1.2.3");
        f.w->refresh();
        QCOMPARE(model.failure(),
                 std::string("Cannot draw the trajectories: step 2 has a value that is not a number: \"1.2.3\" in row 2 "
                             "(dT)."));
        auto* list = f.plotWindow->findChild<QListWidget*>("warningsList");
        QCOMPARE(list->item(0)->text(), QString::fromStdString(model.failure()));
    }

    // At 2400 baud eight servos moving at once overrun the line in every
    // step: the list gives one line per step naming the servos, and stays
    // inside the window, scrolling, however small the window is.
    void warningsOfOneStepAndKindShareALine()
    {
        Fixture f;
        f.s.robot.baudRate = 2400;
        for (int c = 1; c <= 5; ++c)
            for (int r = 4; r <= 11; ++r)
                f.s.grid.setCell(r, c, std::to_string(40 * c + r));
        f.w->refresh();
        f.showPlot();
        const auto& ws = f.plotWindow->model().warnings();
        std::set<std::pair<int, int>> stepsAndKinds;
        for (const auto& w : ws)
            stepsAndKinds.insert({w.step, static_cast<int>(w.kind)});
        auto* list = f.plotWindow->findChild<QListWidget*>("warningsList");
        // More warnings than list lines shows that warnings of one step and kind share a line.
        QVERIFY(static_cast<int>(ws.size()) > list->count());
        QCOMPARE(list->count(), static_cast<int>(stepsAndKinds.size()));
        const auto& names = f.plotWindow->model().names();
        QVERIFY2(list->item(0)->text().startsWith(QString::fromStdString(
                     "Step 1, " + names[0] + ", " + names[1] + ", " + names[2])),
                 qPrintable(list->item(0)->text()));
        // Choosing a list line sets the plot's selectedWarning, an index into ws whose step the
        // line names.
        list->setCurrentRow(1);
        const int chosen = f.plotWindow->plot()->state().selectedWarning;
        QVERIFY(chosen >= 0);
        QVERIFY(list->item(1)->text().startsWith(QStringLiteral("Step %1, ").arg(ws[chosen].step)));

        f.plotWindow->resize(500, 260);
        QTest::qWait(50);
        // The list's geometry is mapped into the window's coordinates so it can be checked against
        // the window's own rectangle.
        const QRect inside = list->geometry().translated(list->parentWidget()->mapTo(f.plotWindow, QPoint()));
        QVERIFY(f.plotWindow->rect().contains(inside));
        // Even in a 500×260 window, the list keeps at least three text lines of height.
        QVERIFY(list->height() >= 3 * list->fontMetrics().lineSpacing());
    }

    // Export picture... asks over the Trajectories window, not the main one,
    // starts where the last picture went and names each filter once.
    void exportPictureDialogBelongsToTheWindowAndStartsInTheLastFolder()
    {
        Fixture f;
        // A real Qt prompter makes the export open real dialogs, parented to a window.
        ui::QtPrompter qtPrompter(f.w.get());
        f.s.prompter = &qtPrompter;
        QDir(f.dir.path()).mkpath("pics");
        const QString pics = QDir(f.dir.filePath("pics")).absolutePath();
        f.settings->setValue("trajectories/pictureFolder", pics);
        // A fresh install reads the stored picture folder from settings.
        auto* again = ui::installTrajectoryWindow(*f.w, f.s, f.settings.get(), nullptr);
        again->bringUp();
        QVERIFY(QTest::qWaitForWindowExposed(again));
        bool asked = false, sized = false;
        QWidget* owner = nullptr;
        QString folder;
        QStringList filters;
        // This single shot runs only once the modal file dialog's event loop spins, since the
        // trigger below blocks until the dialog closes.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            asked = true;
            owner = dialog->parentWidget();
            folder = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            QDir(f.dir.path()).mkpath("other");
            dialog->selectFile(f.dir.filePath("other/p.png"));
            // This single shot runs once the file dialog has closed, and answers the size question
            // that follows it, if one appears.
            QTimer::singleShot(0, [&] {
                auto* size = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
                if (!size)
                    return;
                sized = true;
                size->setTextValue("200x100");
                size->accept();
            });
            // The dialog is accepted through the meta-object call, the same as pressing its OK
            // button.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        again->findChild<QAction*>("exportPictureAction")->trigger();
        QVERIFY(asked && sized);
        QCOMPARE(owner, static_cast<QWidget*>(again));
        QCOMPARE(folder, pics);
        QCOMPARE(filters, QStringList({"PNG picture (*.png)", "SVG picture (*.svg)"}));
        QCOMPARE(QImage(f.dir.filePath("other/p.png")).size(), QSize(200, 100));
        // The chosen file's folder becomes the new picture folder and is written back to settings.
        QCOMPARE(again->pictureFolder(), QDir(f.dir.filePath("other")).absolutePath());
        QCOMPARE(f.settings->value("trajectories/pictureFolder").toString(), again->pictureFolder());
        // qtPrompter is destroyed before f, so f is given back its scripted prompter.
        f.s.prompter = &f.prompter;
    }

    void exportsPicturesAtAChosenSize()
    {
        Fixture f;
        f.showPlot();
        QString error;
        const QString png = f.dir.filePath("p.png"), svg = f.dir.filePath("p.svg");
        QVERIFY(f.plotWindow->exportPicture(png, QSize(400, 300), &error));
        QCOMPARE(QImage(png).size(), QSize(400, 300));
        QVERIFY(f.plotWindow->exportPicture(svg, QSize(500, 250), &error));
        QFile file(svg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The SVG's viewBox carries the requested size.
        QVERIFY(file.readAll().contains("viewBox=\"0 0 500 250\""));
        // The folder "none" was never created, so writing fails and error explains why.
        QVERIFY(!f.plotWindow->exportPicture(f.dir.filePath("none/p.png"), QSize(400, 300), &error));
        QVERIFY(error.startsWith("cannot write"));
    }
};

QTEST_MAIN(TrajectoryWindowTest)
#include "trajectory_window_test.moc"
