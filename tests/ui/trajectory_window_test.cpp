// The Trajectories window beside the real main window, offscreen.
#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "app/editor_state.h"
#include "motion/trajectory.h"
#include "support/fake_line.h"
#include "support/scripted_prompter.h"
#include "ui/grid_view.h"
#include "ui/main_window.h"
#include "ui/trajectory_plot.h"
#include "ui/trajectory_window.h"

using namespace kalvor;

class TrajectoryWindowTest : public QObject {
    Q_OBJECT

    struct Fixture {
        EditorState s;
        test::ScriptedPrompter prompter;
        test::VirtualClock clock;
        test::FakeLine line{&clock};
        QTemporaryDir dir;
        std::unique_ptr<QSettings> settings;
        std::unique_ptr<ui::MainWindow> w;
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
            plotWindow = ui::installTrajectoryWindow(*w, s, settings.get(), nullptr);
            // Five steps of servo 1 going up by 40, Off Line.
            EditorGrid& g = s.grid;
            g.setColumnCount(7);
            for (int c = 1; c <= 5; ++c) {
                g.setCell(0, c, std::to_string(c));
                g.setCell(1, c, c < 5 ? "2" : "0");
                g.setCell(2, c, c < 5 ? "100" : "");
                for (int r = 4; r <= 11; ++r)
                    g.setCell(r, c, r == 4 ? std::to_string(40 * c) : "127");
            }
            for (int r = 4; r <= 11; ++r)
                s.robot.atRow(r).upper = 255;
            w->refresh();
        }
        void showPlot()
        {
            w->findChild<QAction*>("trajectoriesAction")->trigger();
            QVERIFY(QTest::qWaitForWindowExposed(plotWindow));
        }
        void clickCell(int row, int col)
        {
            ui::GridView* g = w->grid();
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->cellRect(row, col).center());
        }
    };

private slots:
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
        QVERIFY(!f.settings->value("trajectories/visible").toBool());
        f.showPlot();
        QVERIFY(f.settings->value("trajectories/visible").toBool());

        // The next run shows it again, with the servos the user hid.
        f.plotWindow->findChild<QCheckBox*>("servoCheckBox3")->setChecked(false);
        auto* again = ui::installTrajectoryWindow(*f.w, f.s, f.settings.get(), nullptr);
        QVERIFY(again->isVisible());
        QVERIFY(!again->findChild<QCheckBox*>("servoCheckBox3")->isChecked());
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
            const double x = g.xOf(model.columnSlot(col)) + 3;
            QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(static_cast<int>(x), static_cast<int>(g.yOf(128))));
            QCOMPARE(f.s.grid.currentColumn(), col);
            QCOMPARE(plot->state().currentCol, col);
        }
        // A drag pans instead of selecting (away from the step lines and
        // handles, which a drag moves).
        plot->state().span = model.totalSlots() / 4.0;
        const auto g = plot->geometryNow();
        const QPoint from(static_cast<int>(g.xOf(model.columnSlot(2))) + 20, 100);
        QTest::mousePress(plot, Qt::LeftButton, {}, from);
        QTest::mouseMove(plot, from - QPoint(60, 0));
        QTest::mouseRelease(plot, Qt::LeftButton, {}, from - QPoint(60, 0));
        QCOMPARE(f.s.grid.currentColumn(), 4);
        QVERIFY(plot->state().slot0 > 0);
    }

    void anEditInTheGridRedraws()
    {
        Fixture f;
        f.showPlot();
        const auto& model = f.plotWindow->model();
        const double during = (model.columnSlot(3) + model.columnSlot(4)) / 2;
        const int before = model.heldAt(0, during);
        const unsigned long revision = model.revision();
        f.clickCell(4, 4);
        QTest::keyClick(f.w->grid(), Qt::Key_Backspace);
        QTest::keyClick(f.w->grid(), Qt::Key_Backspace);
        QTest::keyClick(f.w->grid(), Qt::Key_Backspace);
        QTest::keyClicks(f.w->grid(), "20");
        QTest::keyClick(f.w->grid(), Qt::Key_Down);
        QCOMPARE(f.s.grid.cell(4, 4), std::string("20"));
        QVERIFY(model.revision() != revision);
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
        QVERIFY(file.readAll().contains("viewBox=\"0 0 500 250\""));
        QVERIFY(!f.plotWindow->exportPicture(f.dir.filePath("none/p.png"), QSize(400, 300), &error));
        QVERIFY(error.startsWith("cannot write"));
    }
};

QTEST_MAIN(TrajectoryWindowTest)
#include "trajectory_window_test.moc"
