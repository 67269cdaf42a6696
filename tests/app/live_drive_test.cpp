// Live drive and Record Take's recording on a fake line and a virtual clock:
// the mapped controls' positions go out within the limits, every servo gets
// its turn, nothing goes out while a play runs, and a scripted performance
// becomes a take, then steps within the tolerance that one undo removes.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <map>

#include "app/editor_state.h"
#include "app/live_drive_step.h"
#include "app/session_history.h"
#include "app/take_recording.h"
#include "app/tap_step_times.h"
#include "motion/motion_fixture.h"
#include "support/fake_line.h"
#include "support/robot_setup.h"
#include "support/scripted_prompter.h"
#include "sound/stand_in_output.h"
#include "../sound/sound_files.h"

namespace kalvor {
namespace {

using test::col;
using K = ControlSource::Kind;

constexpr double kSlot = 30.0 / 9600;

ControlSource fader(int n)
{
    return {K::MidiControl, 0, 0, n};
}

// Readings that depend on the clock: each poll gives every control's value
// of now; `then` may end the performance (a Stop).
class Performance : public LiveInput {
public:
    using Value = std::function<std::optional<int>(int control, double t)>;
    Performance(test::VirtualClock& clock, Value value, std::function<void(double)> then = {})
        : clock_(clock), value_(std::move(value)), then_(std::move(then))
    {}
    void poll(std::vector<LiveEvent>& out) override
    {
        for (int c = 0; c < 8; ++c)
            if (const auto v = value_(c, clock_.now))
                out.push_back({fader(c), *v});
        if (then_)
            then_(clock_.now);
    }
    std::string describe() const override { return "performance"; }

private:
    test::VirtualClock& clock_;
    Value value_;
    std::function<void(double)> then_;
};

struct LiveLine : ::testing::Test {
    EditorState s;
    test::ScriptedPrompter prompter;
    test::VirtualClock clock;
    test::FakeLine line{&clock};
    LiveMapping map;

    void SetUp() override
    {
        s.prompter = &prompter;
        s.clock = &clock;
        s.line = &line;
        s.robot.baudRate = 9600;
        test::setLimits(s.robot, 20, 230);
        line.forceOpen(1);
        s.lineMode = LineMode::OnLine;
        map = defaultMapping(s.robot);
    }
    void mapAll()
    {
        for (int i = 0; i < 8; ++i) {
            auto& m = map.servos[static_cast<std::size_t>(i)];
            m.source = fader(i);
            m.lower = 0; // wider than the limits: the limits win
            m.upper = 255;
        }
    }
    // The window's timer: a reading and a step every millisecond.
    void drive(LiveDrive& d, LiveInput& in, double seconds)
    {
        std::vector<LiveEvent> events;
        for (const double end = clock.now + seconds; clock.now < end;) {
            clock.now += 0.001;
            events.clear();
            in.poll(events);
            d.feed(events);
            liveDriveStep(s, d, clock.now);
        }
    }
    // (when its last byte has crossed the line, servo, position) of every
    // command written: the line carries a command a slot, in order.
    struct Sent {
        double at;
        int servo, position;
    };
    std::vector<Sent> sent() const
    {
        std::vector<Sent> out;
        double free = 0;
        for (const auto& w : line.writes)
            for (std::size_t i = 0; i + 2 < w.bytes.size(); i += 3) {
                free = std::max(free, w.time) + kSlot;
                out.push_back({free, static_cast<unsigned char>(w.bytes[i + 1]),
                               static_cast<unsigned char>(w.bytes[i + 2])});
            }
        return out;
    }
};

TEST_F(LiveLine, ControlsMoveTheirServosAtOnceInsideTheLimitsAndShareTheLine)
{
    mapAll();
    LiveDrive d(s.robot, map);
    d.setSent({127, 127, 127, 127, 127, 127, 127, 127});
    // Every fader jumps to a new reading every millisecond: every servo is
    // wanted elsewhere all the time, and the line can serve one per slot.
    int round = 0;
    Performance wild(clock, [&](int c, double) { return (round * 37 + c * 53) % 128; });
    std::vector<LiveEvent> events;
    for (const double end = clock.now + 1.0; clock.now < end; ++round) {
        clock.now += 0.001;
        events.clear();
        wild.poll(events);
        d.feed(events);
        liveDriveStep(s, d, clock.now);
    }
    const auto cmds = sent();
    // The line is kept busy: about a command a slot.
    EXPECT_GT(static_cast<double>(cmds.size()), 0.8 / kSlot);
    std::array<double, 8> last{};
    last.fill(cmds.front().at);
    double longestWait = 0;
    for (const Sent& c : cmds) {
        ASSERT_GE(c.position, 20);
        ASSERT_LE(c.position, 230);
        longestWait = std::max(longestWait, c.at - last[static_cast<std::size_t>(c.servo)]);
        last[static_cast<std::size_t>(c.servo)] = c.at;
    }
    // No servo waits longer than the fair sharing promises (its overdue
    // count and a turn of the other seven), with a slot of the timer's
    // slack.
    EXPECT_LE(longestWait, (FairSlots::kOverdue + 8 + 1) * kSlot + 0.001);

    // All eight controls moved at once, then left: every servo is there
    // within a turn of the line, at its limit where the control is at its end.
    Performance still(clock, [](int c, double) { return c % 2 ? 127 : 0; });
    const double moved = clock.now;
    drive(d, still, 0.1);
    std::map<int, double> reached;
    for (const Sent& c : sent())
        if (c.at > moved + kSlot && c.position == (c.servo % 2 ? 230 : 20) && !reached.count(c.servo))
            reached[c.servo] = c.at;
    ASSERT_EQ(reached.size(), 8u);
    for (const auto& [servo, at] : reached)
        EXPECT_LE(at - moved, 10 * kSlot + 0.002) << "servo " << servo + 1;
}

TEST_F(LiveLine, NothingGoesOutWhileAPlayRunsOrOffLine)
{
    mapAll();
    LiveDrive d(s.robot, map);
    Performance held(clock, [](int, double) { return 100; });
    for (const auto& [what, set] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"playing", [&] { s.playing = true; }},
             {"Off Line", [&] { s.lineMode = LineMode::OffLine; }},
             {"port closed", [&] { line.close(); }},
         }) {
        SetUp();
        s.playing = false;
        set();
        line.clearLog();
        drive(d, held, 0.05);
        EXPECT_TRUE(line.sent.empty()) << what;
    }
    SetUp();
    s.playing = false;
    drive(d, held, 0.05);
    EXPECT_FALSE(line.sent.empty());
}

struct Recording : LiveLine {
    void SetUp() override
    {
        LiveLine::SetUp();
        test::setLimits(s.robot, 0, 255);
        test::setSequence(s, {col("1", "100", {{2, 50}}), col("1", "100", {{2, 200}}), col("0", "0", {{2, 200}})});
        s.grid.setCurrentColumn(1);
        s.grid.select(1, 1, 1, 1);
        startHistory(s, true);
        map = defaultMapping(s.robot);
        map.servos[0].source = fader(0);
    }
    // Servo 1 follows a slow sine; Stop after `seconds` of the take.
    Take perform(const RecordTakeOptions& o, double seconds)
    {
        LiveDrive d(s.robot, map);
        d.setSent({127, 127, 127, 127, 127, 127, 127, 127});
        const double start = clock.now + o.countInSeconds;
        Performance sine(
            clock,
            [](int c, double t) { return c == 0 ? std::optional<int>(64 + std::lround(50 * std::sin(t * 3))) : std::nullopt; },
            [&](double t) {
                if (t >= start + seconds)
                    s.requestStop();
            });
        Take take;
        EXPECT_TRUE(recordTake(s, d, &sine, take, o));
        s.clearStopRequest();
        return take;
    }
    static double sineAt(double t) { return (64 + std::lround(50 * std::sin(t * 3))) * 255.0 / 127; }
};

TEST_F(Recording, ATakeFollowsTheControlAtEverySlotAndBecomesStepsThatOneUndoRemoves)
{
    const EditorSnapshot before = captureEditorState(s);
    const double countIn = clock.now + 1;
    const Take take = perform({2, 1, false}, 2.0);
    EXPECT_NEAR(static_cast<double>(take.samples.size()), 2.0 / kSlot, 3);
    EXPECT_EQ(take.baudRate, 9600);
    // The count-in brought the servo to the control; then each slot holds
    // what the line was given by its end, a slot or two behind the hand.
    for (std::size_t i = 1; i <= take.samples.size(); ++i) {
        const double t = countIn + static_cast<double>(i) * kSlot;
        const double lo = std::min(sineAt(t), sineAt(t - 3 * kSlot)) - 1.5;
        const double hi = std::max(sineAt(t), sineAt(t - 3 * kSlot)) + 1.5;
        ASSERT_GE(take.at(i)[0], lo) << "slot " << i;
        ASSERT_LE(take.at(i)[0], hi) << "slot " << i;
        ASSERT_EQ(take.at(i)[1], take.start[1]); // no control: it holds
    }

    ASSERT_TRUE(finishRecordTake(s, take, {2, 1, false}));
    recordEdit(s, {kRecordTakeCaption, ""});
    const int added = s.lastDataCol() - 3;
    ASSERT_GT(added, 2);
    const auto red = reduceTake(take, {2, 500});
    EXPECT_TRUE(red.withinTolerance);
    EXPECT_EQ(s.history.undoCaption(), "Record Take");
    ASSERT_TRUE(undoEdit(s));
    EXPECT_EQ(captureEditorState(s).rows, before.rows);
}

TEST_F(Recording, UnderTheSequenceServosWithoutAControlFollowIt)
{
    const Take take = perform({2, 0, true}, 1.2);
    // Servo 2 moves from 50 to 200 over the first second as Play would
    // move it, then holds; servo 1 is the hand's.
    ASSERT_GT(take.samples.size(), 340u);
    EXPECT_NEAR(take.at(1)[1], 50, 2);
    EXPECT_NEAR(take.at(160)[1], 125, 3);
    EXPECT_EQ(take.at(340)[1], 200);
    for (std::size_t i = 2; i <= take.samples.size(); ++i)
        ASSERT_GE(take.at(i)[1], take.at(i - 1)[1]);
    const auto [lo, hi] = std::minmax_element(take.samples.begin(), take.samples.end(),
                                              [](const SlotPositions& a, const SlotPositions& b) { return a[0] < b[0]; });
    EXPECT_GT((*hi)[0] - (*lo)[0], 100); // and the hand's servo its own way
}

TEST_F(Recording, TheSoundTrackPlaysFromTheCurrentStepForTheTake)
{
    test::TempFolder dir;
    const std::string voice = dir / "voice.wav";
    ASSERT_TRUE(test::writeSine(voice, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 5));
    sound::StandInSoundOutput out([this] { return clock.now; });
    s.sound.output = &out;
    s.sound.track = sound::SoundTrack{voice, 250};
    s.grid.setCurrentColumn(2);
    const Take take = perform({2, 1, false}, 0.5);
    // Stopped with the take: it played from the step's second for as long
    // (the take starts once the sound is under way, within 50 ms of it).
    EXPECT_LE(out.playedSeconds(), soundSecondOfColumn(s, 2) + static_cast<double>(take.samples.size()) * kSlot + 0.01);
    EXPECT_GE(out.playedSeconds(), soundSecondOfColumn(s, 2) + static_cast<double>(take.samples.size()) * kSlot - 0.06);
    const double played = out.playedSeconds();
    clock.now += 1;
    EXPECT_EQ(out.playedSeconds(), played);
    EXPECT_NEAR(soundSecondOfColumn(s, 2), 0.75, 0.01);
}

TEST_F(Recording, StopDuringTheCountInKeepsNothing)
{
    LiveDrive d(s.robot, map);
    Performance stop(clock, [](int, double) { return 10; }, [&](double) { s.requestStop(); });
    Take take;
    EXPECT_FALSE(recordTake(s, d, &stop, take, {2, 3, false}));
    EXPECT_TRUE(take.samples.empty());
    EXPECT_EQ(s.view.status, "Record Take stopped before the take began.");
}

} // namespace
} // namespace kalvor
