// Live controls: readings to wanted positions, the settings text, learning
// a control, and the line's fair sharing between eight moving controls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "live/live_drive.h"
#include "take_fixture.h"

namespace kalvor {
namespace {

using K = ControlSource::Kind;

ServoSettings limits(int lo, int hi)
{
    ServoSettings s;
    s.lower = static_cast<std::int16_t>(lo);
    s.upper = static_cast<std::int16_t>(hi);
    return s;
}

TEST(LiveMapping, RawReadingsBecomePositionsInsideTheLimits)
{
    struct Case {
        K kind;
        int lower, upper;
        bool invert;
        int dead;
        int raw;
        double want;
        int limitLow = 0, limitHigh = 255;
    };
    const Case cases[] = {
        {K::Axis, 0, 200, false, 0, -32768, 0},
        {K::Axis, 0, 200, false, 0, 32767, 200},
        {K::Axis, 0, 200, true, 0, 32767, 0},
        {K::Axis, 0, 200, false, 0, -40000, 0},   // beyond the axis: held
        {K::Axis, 0, 200, false, 10, 2000, 100},  // inside the dead zone: the middle
        {K::Axis, 0, 200, false, 10, 32767, 200}, // the ends still reach the ends
        {K::Axis, 0, 200, false, 10, -32768, 0},
        {K::Button, 40, 90, false, 0, 1, 90},
        {K::Button, 40, 90, true, 0, 1, 40},
        {K::MidiControl, 0, 254, false, 0, 127, 254},
        {K::MidiControl, 0, 254, false, 0, 0, 0},
        {K::MidiNote, 10, 20, false, 0, 1, 20}, // any velocity is "on"
        {K::MidiNote, 10, 20, false, 0, 0, 10},
        {K::MidiControl, 0, 255, false, 0, 127, 230, 20, 230}, // the servo's limits win over the range
        {K::MidiControl, 0, 255, false, 0, 0, 20, 20, 230},
    };
    for (const Case& c : cases) {
        ServoMapping m;
        m.source.kind = c.kind;
        m.lower = c.lower;
        m.upper = c.upper;
        m.invert = c.invert;
        m.deadZone = c.dead;
        EXPECT_NEAR(wantedPosition(m, c.raw, limits(c.limitLow, c.limitHigh)), c.want, 0.01)
            << sourceLabel(m.source) << " raw " << c.raw << " dead " << c.dead << " invert " << c.invert;
    }
}

TEST(LiveMapping, SettingsTextRoundTripsAndIgnoresWhatItDoesNotKnow)
{
    LiveMapping m;
    m.servos[0] = {{K::Axis, 1, 0, 3}, 10, 240, true, 5, 80};
    m.servos[3] = {{K::MidiControl, 0, 9, 74}, 0, 255, false, 0, 0};
    m.servos[7] = {{K::MidiNote, 0, 15, 60}, 100, 50, false, 50, 10000};
    EXPECT_EQ(mappingFromText(mappingText(m), LiveMapping{}), m);

    LiveMapping base;
    base.servos[1].lower = 33;
    const LiveMapping read = mappingFromText("garbage\nservo=3 kind=joystickish number=2\n"
                                             "servo=1 kind=button number=4 colour=red lower=x\n"
                                             "servo=9 kind=axis\n",
                                             base);
    EXPECT_EQ(read.servos[0].source, (ControlSource{K::Button, 0, 0, 4}));
    EXPECT_EQ(read.servos[0].lower, 0);        // unreadable: the default
    EXPECT_EQ(read.servos[1].lower, 33);       // not named: kept
    EXPECT_EQ(read.servos[2], base.servos[2]); // an unknown kind drops the line
}

TEST(LiveMapping, LearnsOnlyADeliberateMove)
{
    ControlLearner learn;
    const ControlSource stick{K::Axis, 0, 0, 1}, fader{K::MidiControl, 0, 2, 7};
    EXPECT_FALSE(learn.feed({{stick, 300}, {stick, -900}, {fader, 60}, {fader, 70}}));
    EXPECT_EQ(learn.feed({{fader, 64}, {stick, 20000}, {fader, 127}}), stick);
    learn.reset();
    EXPECT_EQ(learn.feed({{fader, 30}, {ControlSource{K::Button, 0, 0, 2}, 0}, {fader, 62}}), fader);
    learn.reset();
    EXPECT_EQ(learn.feed({{ControlSource{K::MidiNote, 0, 0, 40}, 90}}), (ControlSource{K::MidiNote, 0, 0, 40}));
}

TEST(FairSlots, SendsTheFurthestAndNothingWhenAllStand)
{
    Robot robot;
    for (auto& s : robot.servos)
        s.upper = 255;
    FairSlots line(robot);
    line.setSent({100, 100, 100, 100, 100, 100, 100, 100});
    std::array<std::optional<double>, 8> w{};
    EXPECT_FALSE(line.next(w));
    w[2] = 104;
    w[5] = 90;
    w[6] = 100.4;
    auto c = line.next(w);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->servo, 5);
    EXPECT_EQ(c->position, 90);
    c = line.next(w);
    EXPECT_EQ(c->servo, 2);
    EXPECT_FALSE(line.next(w)); // 100.4 rounds to where servo 7 stands
}

// Eight controls swept fast and at once, wanting more than the line carries
// and beyond the servos' limits: every servo still hears within a bounded
// number of slots, and no command leaves the limits.
TEST(FairSlots, EightMovingControlsReachEveryServoWithinABoundedDelay)
{
    Robot robot;
    for (int i = 0; i < 8; ++i) {
        robot.servo(i).lower = static_cast<std::int16_t>(20 + i);
        robot.servo(i).upper = static_cast<std::int16_t>(220 - i);
    }
    FairSlots line(robot);
    line.setSent({127, 127, 127, 127, 127, 127, 127, 127});
    const auto wanted = test::sines(9600, 140);
    std::array<long long, 8> lastSent{};
    std::array<long long, 8> since{}; // first slot with a difference not yet sent
    long long worstWait = 0;
    for (long long n = 1; n <= 20 * 320; ++n) {
        std::array<std::optional<double>, 8> w;
        for (int s = 0; s < 8; ++s)
            w[static_cast<std::size_t>(s)] =
                *wanted(s, static_cast<std::size_t>(n)) * (s == 3 ? 0.02 : 1.0) + (s == 3 ? 125 : 0);
        const auto c = line.next(w);
        for (std::size_t s = 0; s < 8; ++s) {
            const bool differs = line.target(static_cast<int>(s), *w[s]) != line.sent()[s];
            if (!differs || (c && c->servo == static_cast<int>(s)))
                since[s] = 0;
            else if (since[s] == 0)
                since[s] = n;
            if (since[s])
                worstWait = std::max(worstWait, n - since[s] + 1);
        }
        if (c) {
            lastSent[static_cast<std::size_t>(c->servo)] = n;
            const ServoSettings& l = robot.servo(c->servo);
            EXPECT_GE(c->position, l.lower);
            EXPECT_LE(c->position, l.upper);
        }
    }
    EXPECT_LE(worstWait, FairSlots::kOverdue + 8);
    for (long long at : lastSent)
        EXPECT_GT(at, 19 * 320); // even the slow servo 4 keeps hearing
}

TEST(LiveDrive, AControlMovesItsServoAtOnceOrSmoothed)
{
    Robot robot;
    for (auto& s : robot.servos)
        s.upper = 255;
    LiveMapping map = defaultMapping(robot);
    const ControlSource stick{K::Axis, 0, 0, 0}, fader{K::MidiControl, 0, 0, 1};
    map.servos[1].source = stick;
    map.servos[4].source = fader;
    map.servos[4].smoothingMs = 100;
    LiveDrive drive(robot, map);
    drive.setSent({127, 127, 127, 127, 127, 127, 127, 127});
    ScriptedInput input;
    input.push({stick, 32767});
    input.push({ControlSource{K::Axis, 0, 0, 5}, -32768}); // nobody's control
    std::vector<LiveEvent> events;
    input.poll(events);
    drive.feed(events);
    auto c = drive.nextSlot(0.0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->servo, 1);
    EXPECT_EQ(c->position, 255);
    EXPECT_FALSE(drive.nextSlot(0.001));

    drive.feed({{fader, 0}});
    drive.nextSlot(0.001); // the smoothing starts where the servo stands
    EXPECT_NEAR(*drive.wanted()[4], 127, 0.5);
    drive.nextSlot(0.101); // one time constant later: 63 % of the way
    EXPECT_NEAR(*drive.wanted()[4], 127 * std::exp(-1.0), 0.5);
    EXPECT_FALSE(drive.wanted()[0]);
}

} // namespace
} // namespace kalvor
