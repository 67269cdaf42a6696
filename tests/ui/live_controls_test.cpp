// Configuration > "Live Controls...": learning a control from a stand-in
// input, the range held in the servo's limits, and the mapping kept per
// configuration name in the settings across restarts.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include "live/live_input.h"
#include "support/main_window_fixture.h"
#include "app/session_history.h"
#include "live/take.h"
#include "ui/live_controls_dialog.h"
#include "ui/record_take_action.h"

using namespace kalvor;
using namespace kalvor::ui;
using K = ControlSource::Kind;

// Each private slot is one Qt test case run by QTEST_MAIN. The cases drive LiveControlsDialog
// directly, store and load mappings through QSettings files in temporary directories, and use the
// menu entries installed on a main window fixture.
class LiveControlsTest : public QObject {
    Q_OBJECT

    static Robot robot()
    {
        // Each call builds a fresh Robot: servos 0 to 7 limited to 20..200, and servo 3 captioned
        // "Jaw". The cases depend on these limits, for example the lower spin box clamped to 20
        // and an unstored mapping spanning 20..200.
        Robot r;
        for (int i = 0; i < 8; ++i) {
            r.servo(i).lower = 20;
            r.servo(i).upper = 200;
        }
        r.servo(3).caption = "Jaw";
        return r;
    }

private slots:
    void learnsTheControlMovedAndEditsTheRow()
    {
        ScriptedInput input;
        // The label expected below, "MIDI CC 21 ch 5", shows the fader's last field as the
        // controller number and its third field, 4, displayed as channel 5.
        const ControlSource fader{K::MidiControl, 0, 4, 21}, stick{K::Axis, 1, 0, 2};
        LiveControlsDialog dialog(robot(), defaultMapping(robot()), &input);
        auto* source3 = dialog.findChild<QLabel*>("source3");
        QCOMPARE(source3->text(), QString("-"));

        // Readings before the press are not learnt; a stick at rest is not.
        input.push({fader, 100});
        // This reading is polled before learn3 is pressed, so it must not become row 3's source:
        // learning starts only with the click.
        dialog.pollInput();
        QTest::mouseClick(dialog.findChild<QPushButton*>("learn3"), Qt::LeftButton);
        QCOMPARE(source3->text(), QString("move the control now"));
        // The stick's two readings, 200 and -300, are polled while row 3 is learning, yet
        // learning() still reports 3, so the dialog has not taken the stick.
        input.push({stick, 200});
        input.push({stick, -300});
        dialog.pollInput();
        QCOMPARE(dialog.learning(), 3);
        // After these two fader readings are polled, learning() returns -1, meaning no row is
        // learning, and row 3's label names the fader.
        input.push({fader, 10});
        input.push({fader, 90});
        dialog.pollInput();
        QCOMPARE(dialog.learning(), -1);
        QCOMPARE(source3->text(), QString("MIDI CC 21 ch 5"));

        // Learning another row and pressing again sets none.
        QTest::mouseClick(dialog.findChild<QPushButton*>("learn5"), Qt::LeftButton);
        // The second press on the same row ends learning instead of restarting it, so row 5 keeps
        // no source; servos[5] is checked as None below.
        QTest::mouseClick(dialog.findChild<QPushButton*>("learn5"), Qt::LeftButton);
        QCOMPARE(dialog.findChild<QLabel*>("source5")->text(), QString("-"));

        // The range cannot leave the servo's limits.
        auto* lower = dialog.findChild<QSpinBox*>("lower3");
        // 0 is below servo 3's lower limit of 20, so the spin box holds it at 20.
        lower->setValue(0);
        QCOMPARE(lower->value(), 20);
        dialog.findChild<QSpinBox*>("upper3")->setValue(150);
        dialog.findChild<QCheckBox*>("invert3")->setChecked(true);
        dialog.findChild<QSpinBox*>("dead3")->setValue(8);
        dialog.findChild<QSpinBox*>("smooth3")->setValue(120);
        // mapping() is read before any accept, so it reflects the widgets as they are edited. The
        // comparison shows the field order: source, lower, upper, invert, dead zone, smoothing.
        const ServoMapping m = dialog.mapping().servos[3];
        QCOMPARE(m, (ServoMapping{fader, 20, 150, true, 8, 120}));
        QCOMPARE(dialog.mapping().servos[5].source.kind, K::None);
    }

    void withoutADeviceThereIsNothingToLearn()
    {
        // With a null input there is nothing to learn from, so every learn button starts disabled
        // and the devices label says so.
        LiveControlsDialog dialog(robot(), defaultMapping(robot()), nullptr);
        QVERIFY(!dialog.findChild<QPushButton*>("learn0")->isEnabled());
        QCOMPARE(dialog.findChild<QLabel*>("devicesLabel")->text(), QString("No game controller or MIDI port found."));
    }

    void keptPerConfigurationAcrossRestarts()
    {
        QTemporaryDir dir;
        // The settings file lives in the temporary directory, so the case never touches the user's
        // own settings.
        const QString file = dir.filePath("Kalvor.conf");
        LiveMapping jaw = defaultMapping(robot());
        jaw.servos[3] = {{K::Button, 0, 0, 4}, 30, 190, false, 0, 40};
        {
            // The scope ends this QSettings before the file is read again, so the second object
            // reads only what was written to the file, as a new run would.
            QSettings settings(file, QSettings::IniFormat);
            saveLiveMapping(settings, "/some/where/Jaw.CFG", jaw);
        }
        QSettings again(file, QSettings::IniFormat); // the next run
        // The mapping is saved under one directory and loaded under another, so the key depends on
        // the configuration's file name and not on its path.
        QCOMPARE(loadLiveMapping(again, "/else/where/Jaw.CFG", robot()), jaw);
        // Another configuration has its own: none yet, the limits' whole range.
        const LiveMapping other = loadLiveMapping(again, "Arm.CFG", robot());
        QCOMPARE(other.servos[3].source.kind, K::None);
        QCOMPARE(other.servos[3].lower, 20);
        QCOMPARE(other.servos[3].upper, 200);
    }

    // The menu entry opens the configuration's mapping and stores it on OK.
    void configurationMenuEntryStoresOnOk()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("Kalvor.conf"), QSettings::IniFormat);
        test::MainWindowFixture f(false);
        f.s.robot = robot();
        f.s.vars.configFilePath = "Jaw.CFG";
        ScriptedInput input;
        // The factory lambda gives the dialog the scripted input in place of a real device.
        installLiveControls(*f.w, f.s, &settings, [&]() -> LiveInput* { return &input; });
        QAction* entry = f.w->findChild<QAction*>("liveControlsAction");
        QVERIFY(entry && entry->text() == "Live Controls...");
        // trigger() below does not return until the modal dialog closes. The zero-delay timer lets
        // this lambda run inside the dialog's event loop, edit the dialog and accept it. Without
        // it, the case would block.
        QTimer::singleShot(0, [] {
            auto* d = qobject_cast<LiveControlsDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            d->findChild<QSpinBox*>("smooth1")->setValue(250);
            // Unless changed, the take tolerance shows 2, which is also what the next case's start
            // callback expects.
            QCOMPARE(d->findChild<QSpinBox*>("takeTolerance")->value(), 2);
            d->findChild<QSpinBox*>("takeTolerance")->setValue(4);
            d->accept();
        });
        entry->trigger();
        // On OK the edited smoothing of 250 is stored under the configuration's name "Jaw.CFG".
        QCOMPARE(loadLiveMapping(settings, "Jaw.CFG", robot()).servos[1].smoothingMs, 250);

        // Record Take starts with the tolerance set there.
        int tolerance = 0;
        // The first callable says whether a take can start and the second starts one. Passing the
        // same settings lets Record Take read the tolerance of 4 stored by the dialog.
        installRecordTake(*f.w, {[] { return true; }, [&](const RecordTakeOptions& o) { tolerance = o.tolerance; }},
                          &settings);
        f.w->findChild<QAction*>("recordTakeAction")->trigger();
        QCOMPARE(tolerance, 4);
    }

    // Tools > "Record Take": usable only when the recorder says so, starts it,
    // and the finished take is one step that Edit > Undo takes back.
    void recordTakeEntryStartsTheRecorderAndUndoesAsOneStep()
    {
        test::MainWindowFixture f(false);
        bool can = false;
        int started = 0;
        // With no settings given, the options reach the start callback with the default tolerance
        // of 2.
        QAction* entry = installRecordTake(*f.w,
                                           {[&] { return can; },
                                            [&](const RecordTakeOptions& o) {
                                                QCOMPARE(o.tolerance, 2);
                                                ++started;
                                            }});
        QCOMPARE(entry->text(), QString("Record Take"));
        QCOMPARE(entry->shortcut(), QKeySequence("Ctrl+R"));
        // can is false, so the entry starts disabled, and QAction::trigger on a disabled action
        // does nothing, as started staying 0 shows.
        QVERIFY(!entry->isEnabled());
        entry->trigger();
        QCOMPARE(started, 0);
        can = true;
        // refresh() reads the callable again, and only after it does the entry become enabled.
        f.w->refresh();
        QVERIFY(entry->isEnabled());
        entry->trigger();
        QCOMPARE(started, 1);

        const auto before = captureEditorState(f.s).rows;
        Take take;
        // The take has 640 samples, all at 127 except slot 4, which rises by one every 8 samples:
        // n = 1..7 gives 127 and n = 640 gives 127 + 80 = 207.
        take.start.fill(127);
        for (int n = 1; n <= 640; ++n) {
            SlotPositions p = take.start;
            p[4] = static_cast<std::uint8_t>(127 + n / 8);
            take.samples.push_back(p);
        }
        keepTake(*f.w, f.s, take);
        // Keeping the take adds steps to the grid, so the last data column moves past 1.
        QVERIFY(f.s.lastDataCol() > 1);
        QAction* undo = f.w->findChild<QAction*>("undoAction");
        // The undo entry is named after the take, and one trigger restores the rows captured
        // before, so the whole take is one undo step.
        QCOMPARE(undo->text(), QString("&Undo Record Take"));
        undo->trigger();
        QCOMPARE(captureEditorState(f.s).rows, before);
    }
};

// QTEST_MAIN supplies main(), and the .moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_MAIN(LiveControlsTest)
#include "live_controls_test.moc"
