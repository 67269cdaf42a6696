// Live drive in the window: On Line a mapped control moves its servo at the
// next tick and the bars' source follows; nothing moves while a motion runs.
// Tools > Record Take: a count-in, a take of a scripted hand until Esc, steps
// in the grid within the tolerance, and one Undo takes them back.
#include <QAction>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>

#include "app/session_history.h"
#include "app/take_recording.h"
#include "live/live_input.h"
#include "support/main_window_fixture.h"
#include "ui/live_controls_dialog.h"
#include "ui/live_drive_runner.h"

using namespace kalvor;
using namespace kalvor::ui;
using K = ControlSource::Kind;

namespace {

const ControlSource kFader{K::MidiControl, 0, 0, 7};

// The hand: a reading of the fader's value at the virtual clock's time.
class Hand : public LiveInput {
public:
    explicit Hand(test::VirtualClock& clock) : clock_(clock) {}
    void poll(std::vector<LiveEvent>& out) override
    {
        out.push_back({kFader, static_cast<int>(std::lround(64 + 50 * std::sin(clock_.now * 4)))});
    }
    std::string describe() const override { return "hand"; }

private:
    test::VirtualClock& clock_;
};

struct OnLineWindow : test::MainWindowFixture {
    OnLineWindow() : MainWindowFixture(true)
    {
        for (int i = 0; i < 8; ++i) {
            s.robot.servo(i).lower = 20;
            s.robot.servo(i).upper = 200;
        }
        w->findChild<QRadioButton*>("onLineRadio")->click();
        settle();
    }
    LiveMapping faderOnServo3() const
    {
        LiveMapping map = defaultMapping(s.robot);
        map.servos[2].source = kFader;
        map.servos[2].lower = 0;
        map.servos[2].upper = 255;
        return map;
    }
};

// Runs the event loop until cond holds: the take wakes every slot, and
// QTRY's waits would sleep through many of them.
bool spinUntil(const std::function<bool()>& cond, int ms = 30000)
{
    QElapsedTimer el;
    el.start();
    while (!cond()) {
        if (el.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

} // namespace

class LiveDriveTest : public QObject {
    Q_OBJECT

private slots:
    void aControlMovesItsServoBetweenMotionsOnly()
    {
        OnLineWindow f;
        QVERIFY(f.s.onLine());
        ScriptedInput input;
        auto* runner = new LiveDriveRunner(*f.w, f.s, nullptr, [&] { return &input; });
        QVERIFY(!runner->driving()); // nothing mapped: no timer
        runner->setMapping(f.faderOnServo3());
        QVERIFY(runner->driving());
        runner->underSequenceAction()->setChecked(true); // no settings: kept nowhere

        auto commandsOf3 = [&] {
            std::vector<int> out;
            for (const auto& [servo, position] : f.line.commands())
                if (servo == 2)
                    out.push_back(position);
            return out;
        };
        f.clock.now += 0.2; // the homing On Line has crossed the line
        f.line.clearLog();
        input.push({kFader, 127}); // the top: held at the upper limit
        f.clock.now += 0.01;
        runner->tick();
        QCOMPARE(commandsOf3(), std::vector<int>{200});
        QCOMPARE(f.s.pacer.handedOver().at(2), 200); // what the bars show

        // A motion holds the window: the fader is not read, nothing is sent.
        f.w->run([&] { f.s.restUntil(f.clock.now + 0.3); });
        QVERIFY(f.w->working());
        QVERIFY(!runner->driving());
        input.push({kFader, 0});
        f.clock.now += 0.01;
        runner->tick();
        QCOMPARE(commandsOf3(), std::vector<int>{200});
        f.settle();
        QVERIFY(runner->driving());
        f.clock.now += 0.01;
        runner->tick();
        QCOMPARE(commandsOf3(), (std::vector<int>{200, 20}));

        // Off Line the drive is off.
        f.w->findChild<QRadioButton*>("offLineRadio")->click();
        f.settle();
        QVERIFY(!runner->driving());
    }

    void recordTakeRecordsTheHandUntilStopAndUndoesAsOneStep()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("kalvor.ini"), QSettings::IniFormat);
        OnLineWindow f;
        saveLiveMapping(settings, f.s.vars.configFilePath, f.faderOnServo3());
        saveRecordTakeOptions(settings, {2, 1, false});
        Hand hand(f.clock);
        auto* runner = new LiveDriveRunner(*f.w, f.s, &settings, [&] { return &hand; });
        startHistory(f.s, true);
        const auto before = captureEditorState(f.s).rows;
        const int columns = f.s.lastDataCol();

        QAction* record = runner->recordAction();
        f.w->refresh();
        QVERIFY(record->isEnabled());
        record->trigger();
        QVERIFY(f.w->working());
        QVERIFY(spinUntil([&] { return f.status() == QString::fromStdString(countInStatus(1)); }));
        QVERIFY(spinUntil([&] { return f.status() == kRecordingStatus; }));
        const double start = f.clock.now;
        QVERIFY(spinUntil([&] { return f.clock.now > start + 0.8; }));
        QTest::keyClick(f.w.get(), Qt::Key_Escape);
        f.settle();

        const Take& take = runner->lastTake();
        QVERIFY(take.samples.size() > 250);
        // The hand's servo swung with it, inside its own range; the others held.
        int lo = 255, hi = 0;
        for (const SlotPositions& p : take.samples) {
            lo = std::min<int>(lo, p[2]);
            hi = std::max<int>(hi, p[2]);
            QCOMPARE(p[0], take.start[0]);
        }
        QVERIFY(hi - lo > 100);
        QVERIFY(f.s.lastDataCol() > columns + 1);

        QAction* undo = f.w->findChild<QAction*>("undoAction");
        QCOMPARE(undo->text(), QString("&Undo Record Take"));
        undo->trigger();
        QCOMPARE(captureEditorState(f.s).rows, before);
    }
};

QTEST_MAIN(LiveDriveTest)
#include "live_drive_test.moc"
