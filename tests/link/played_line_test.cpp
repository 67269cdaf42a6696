// The playhead's source: how much of a playback has left the line.
#include <gtest/gtest.h>

#include "link/played_line.h"
#include "support/fake_line.h"

using namespace kalvor;

TEST(PlayedLine, CountsWhatOfThePlaybackHasLeftTheLine)
{
    test::VirtualClock clock;
    clock.tick = 0;
    test::FakeLine fake(&clock);
    fake.forceOpen(1); // 9600 baud: 960 bytes a second
    bool playing = false;
    PlayedLine line(fake, [&] { return playing; });

    ASSERT_TRUE(line.write(std::string(30, 'x'))); // a live move: not counted
    clock.now += 1;
    playing = true;
    ASSERT_TRUE(line.write(std::string(960, 'p')));
    EXPECT_EQ(line.playedBytes(), 0);
    clock.now += 0.25;
    EXPECT_EQ(line.playedBytes(), 240);
    ASSERT_TRUE(line.write(std::string(960, 'p')));
    clock.now += 0.5;
    EXPECT_EQ(line.playedBytes(), 720);
    clock.now += 10;
    EXPECT_EQ(line.playedBytes(), 1920);
    EXPECT_EQ(fake.sent.size(), 30u + 1920u); // everything reached the line

    // The next playback counts from its own start, behind the bytes that
    // were still ahead of it on the line.
    playing = false;
    ASSERT_TRUE(line.write(std::string(3, 'x')));
    playing = true;
    ASSERT_TRUE(line.write(std::string(96, 'p')));
    clock.now += 0.05;
    EXPECT_EQ(line.playedBytes(), 48 - 3);
}
