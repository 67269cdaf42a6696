// The line locked to a sound clock that runs fast, slow or exact: at every
// second the line's carried time stays within one slot of the sound's
// played position (plus the offset), and only fillers are added or left out.
#include <gtest/gtest.h>

#include "sound/sound_lock.h"
#include "support/sound_show.h"

using namespace kalvor;
using kalvor::sound::SoundLock;

TEST(SoundLock, StaysWithinOneSlotOfDriftingSoundClocks)
{
    const struct {
        int baud;
        double ppm, offset, start;
        int every; // one command in `every` moves a servo
    } cases[] = {
        {9600, 500, 0, 0, 4},   {9600, -500, 0, 0, 4},  {9600, 0, 0, 0, 4},
        {9600, 500, -0.12, 0, 2}, {9600, -500, 0.08, 0, 3},
        {2400, 500, 0, 12.5, 4}, {2400, -500, 0, 0, 2},
    };
    const double minutes = 3; // long enough for 500 ppm to slip by 90 ms
    for (const auto& c : cases) {
        const double slot = 30.0 / c.baud;
        const std::string stream = test::showStream(static_cast<long long>(minutes * 60 / slot), c.every);
        const auto r = test::playShow(stream, c.baud, 1 + c.ppm * 1e-6, c.offset, c.start);
        SCOPED_TRACE(::testing::Message() << c.baud << " baud, " << c.ppm << " ppm, offset " << c.offset);
        ASSERT_GE(r.differences.size(), static_cast<std::size_t>(minutes * 60 - 1));
        EXPECT_LE(r.worst, slot);
        // Each slipped slot was made up by one filler, no more.
        const double slipped = minutes * 60 * std::abs(c.ppm) * 1e-6 / slot;
        EXPECT_LE(r.repeated + r.leftOut, static_cast<long long>(slipped) + 3);
        if (c.ppm > 0) {
            EXPECT_GT(r.leftOut, 0);
        } else if (c.ppm < 0) {
            EXPECT_GT(r.repeated, 0);
        }
        EXPECT_EQ(test::servoCommands(r.line), test::servoCommands(stream));
    }
}

TEST(SoundLock, LeavesServoCommandsAloneWhenNoFillerIsThere)
{
    // Behind the sound with only moving commands in hand: nothing is left out
    // now; the fillers come out later, as they come.
    SoundLock lock(9600, 0);
    std::string moves;
    for (int i = 0; i < 8; ++i)
        moves += {static_cast<char>(255), static_cast<char>(i), static_cast<char>(10 + i)};
    EXPECT_EQ(lock.pass(moves, 0.5, 0), moves);
    EXPECT_EQ(lock.leftOut(), 0);
    std::string repeats;
    for (int i = 0; i < 10; ++i)
        repeats += {static_cast<char>(255), 7, 17};
    const std::string out = lock.pass(repeats, 0.5, 0);
    EXPECT_TRUE(out.empty()); // all ten repeats went, the line is still behind
    EXPECT_EQ(lock.leftOut(), 10);
}

TEST(SoundLock, HoldsTheLineWithARepeatOfWhatAServoHolds)
{
    SoundLock lock(9600, 0);
    const std::string first = {static_cast<char>(255), 3, 42};
    EXPECT_EQ(lock.pass(first, 0, 0), first); // nothing known yet: nothing to repeat
    // The sound is 10 slots behind what will be carried next.
    const std::string next = {static_cast<char>(255), 4, 9};
    const double slot = 30.0 / 9600;
    const std::string out = lock.pass(next, -9 * slot, slot);
    std::string expected;
    for (int i = 0; i < 10; ++i)
        expected += first;
    EXPECT_EQ(out, expected + next);
    EXPECT_EQ(lock.repeated(), 10);
    // While the repeats are carried, the show stands still.
    EXPECT_DOUBLE_EQ(lock.showTimeCarried(1.5 * slot), slot);
    EXPECT_DOUBLE_EQ(lock.showTimeCarried(10.5 * slot), slot);
    EXPECT_DOUBLE_EQ(lock.showTimeCarried(11.5 * slot), 1.5 * slot);
}
