// Export from the real main window, offscreen: the work runs on its worker,
// the dialog's bar follows it, and Cancel (or Esc) ends it leaving the old
// file as it was, while the window repaints and takes no input.
#include <QAction>
#include <QDialog>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <fstream>
#include <future>
#include <iterator>

#include "app/export_commands.h"
#include "app/unsaved_work.h"
#include "support/main_window_fixture.h"
#include "support/swinging_sequence.h"
#include "ui/export_job.h"
#include "ui/grid_view.h"

using namespace kalvor;

namespace {

// Steps of 300 s, every servo moving in every step: some 290 kB a step at
// 9600 baud, so that 40 steps go out in many pieces.
std::string sequenceText(int steps)
{
    return test::swingingSequenceText(steps);
}

std::string gridText(const EditorState& s)
{
    std::string text;
    for (int c = 0; c < s.grid.columnCount(); ++c)
        for (int r = 0; r < kGridRows; ++r)
            text += s.grid.cell(r, c) + '\t';
    return text;
}

std::string slurp(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts the paints of a widget.
struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

class ExportJobTest : public QObject {
    Q_OBJECT

    struct Fixture : test::MainWindowFixture {
        QTemporaryDir dir;
        Fixture() : MainWindowFixture(false) {}
        std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
        void open(int steps)
        {
            std::ofstream(path("seq.KLV"), std::ios::binary) << sequenceText(steps);
            w->run([this] { openDataPathCommand(s, path("seq.KLV")); });
            QCOMPARE(s.grid.columnCount(), steps + 2);
        }
        QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
    };

private slots:
    void theMenuEntryExportsOnTheWorker()
    {
        Fixture f;
        f.open(3);
        f.prompter.paths.push_back(f.path("robot"));
        f.w->findChild<QAction*>("exportAsciiAction")->trigger();
        QVERIFY(ui::runningExport(*f.w));
        QTRY_VERIFY(!ui::runningExport(*f.w));
        QCOMPARE(f.status(), QString("ASC files for 2400 and for 9600 baud: %1 Saved.").arg(f.dir.filePath("robot")));
        QCOMPARE(f.files(), (QStringList{"robot.A24", "robot.A96", "seq.KLV"}));
        // The bytes the command writes on the window's thread.
        QVERIFY(exportAsciiCode(f.s, f.path("same")));
        QCOMPARE(slurp(f.dir.filePath("robot.A24")), slurp(f.dir.filePath("same.A24")));
        QCOMPARE(slurp(f.dir.filePath("robot.A96")), slurp(f.dir.filePath("same.A96")));
        QVERIFY(slurp(f.dir.filePath("robot.A96")).size() > 500000);
        QVERIFY(f.w->menuBar()->isEnabled() && f.w->centralWidget()->isEnabled());
        QVERIFY(!QApplication::activeModalWidget());
    }

    void cancelKeepsTheOldFile_data()
    {
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Esc") << true;
    }

    void cancelKeepsTheOldFile()
    {
        QFETCH(bool, byEsc);
        Fixture f;
        f.open(40);
        std::ofstream(f.path("robot.A24"), std::ios::binary) << "old 2400";
        const std::string gridBefore = gridText(f.s);
        const int rowBefore = f.s.grid.currentRow();

        // The worker is held once it has written two fifths of the work,
        // until the test has looked and cancelled; a failed check lets it go.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        struct Release {
            std::promise<void>& p;
            bool done = false;
            void now()
            {
                if (!done)
                    p.set_value();
                done = true;
            }
            ~Release() { now(); }
        } letGo{release};
        bool held = false; // the worker's own
        auto pace = [&](ExportStage stage, double pct) {
            if (!held && stage == ExportStage::Writing && pct >= 40) {
                held = true;
                released.wait();
            }
        };
        f.prompter.paths.push_back(f.path("robot"));
        f.w->run([&] { ui::startExport(*f.w, f.s, pace); });
        ui::ExportJob* job = ui::runningExport(*f.w);
        QVERIFY(job);
        auto* bar = job->dialog()->findChild<QProgressBar*>("exportProgressBar");
        QList<int> values;
        connect(bar, &QProgressBar::valueChanged, this, [&](int v) { values << v; });
        QTRY_VERIFY(bar->value() >= 40);
        QVERIFY(values.size() >= 3); // it moved on the way, not in one jump

        // Meanwhile the window repaints, shows its commands disabled and
        // takes nothing typed or clicked.
        QCOMPARE(QApplication::activeModalWidget(), job->dialog());
        QVERIFY(!f.w->menuBar()->isEnabled() && !f.w->centralWidget()->isEnabled());
        PaintCount paints;
        ui::GridView* grid = f.w->grid();
        grid->viewport()->installEventFilter(&paints);
        grid->viewport()->update();
        QTRY_VERIFY(paints.paints > 0);
        QTest::keyClicks(grid, "99");
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(5, 2).center());
        QTest::keyClick(f.w.get(), Qt::Key_O, Qt::ControlModifier);

        if (byEsc)
            QTest::keyClick(job->dialog(), Qt::Key_Escape);
        else
            QTest::mouseClick(job->dialog()->findChild<QPushButton*>("exportCancelButton"), Qt::LeftButton);
        QVERIFY(job->dialog()->isVisible()); // until the worker has ended
        letGo.now();
        QTRY_VERIFY(!ui::runningExport(*f.w));
        QCOMPARE(f.status(), QString("Export cancelled."));
        QCOMPARE(f.files(), (QStringList{"robot.A24", "seq.KLV"}));
        QCOMPARE(slurp(f.dir.filePath("robot.A24")), std::string("old 2400"));
        QCOMPARE(gridText(f.s), gridBefore);
        QCOMPARE(f.s.grid.currentRow(), rowBefore);
        QVERIFY(f.prompter.dialogs.size() == 1); // Ctrl+O asked nothing
        QVERIFY(f.w->menuBar()->isEnabled() && f.w->centralWidget()->isEnabled());
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(ExportJobTest)
#include "export_job_test.moc"
