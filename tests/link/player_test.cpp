// The player on a fake line and a virtual clock: a stream handed over piece
// by piece arrives whole and in order while only a piece is held, a stop
// ends it at a command boundary, a pulled cable is told from a finished send,
// and "carried" waits for the line's own pace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/line_pacer.h"
#include "link/player.h"
#include "support/fake_line.h"

namespace kalvor::test {
namespace {

// n commands, servo and position counting up, so that any byte lost,
// doubled or out of order shows.
std::string commands(std::size_t n, std::size_t from = 0)
{
    std::string out;
    for (std::size_t i = from; i < from + n; ++i) {
        out += static_cast<char>(255);
        out += static_cast<char>(i % 8);
        out += static_cast<char>((i / 8) % 250);
    }
    return out;
}

// A source of `pieces` pieces of `perPiece` commands each, counting what it gave.
struct CountingSource {
    std::size_t pieces;
    std::size_t perPiece;
    std::size_t given = 0;
    LinePacer::Source source()
    {
        return [this](std::string& out) {
            if (given == pieces)
                return false;
            out += commands(perPiece, given * perPiece);
            ++given;
            return true;
        };
    }
};

struct PlayerTest : ::testing::Test {
    VirtualClock clock;
    FakeLine line{&clock};
    LinePacer pacer;
    void SetUp() override { line.forceOpen(1); }
};

TEST_F(PlayerTest, AStreamGivenInPiecesArrivesWholeWhileOnlyAPieceIsHeld)
{
    // 3 MB in pieces of 300 KB: more than the pacer keeps at once.
    CountingSource src{10, 100000};
    pacer.queue(src.source());
    std::size_t mostHeld = 0;
    PlayHooks hooks;
    hooks.progress = [&] { mostHeld = std::max(mostHeld, pacer.queued()); };
    // A fast line, so the test is quick; the pacing is the same at any rate.
    Player player(line, pacer, clock, 1000000);
    ASSERT_EQ(player.carry(hooks), PlayEnd::Done);
    EXPECT_EQ(src.given, 10u);
    EXPECT_TRUE(line.sent == commands(1000000));
    EXPECT_TRUE(pacer.idle());
    // Never more than the refill mark and one piece waiting.
    EXPECT_LE(mostHeld, 64u * 1024 + 300000);
    EXPECT_GT(mostHeld, 0u);
}

TEST_F(PlayerTest, AStopEndsTheSendAtACommandBoundaryAndDropsTheRest)
{
    CountingSource src{100, 1000};
    pacer.queue(src.source());
    PlayHooks hooks;
    hooks.stopRequested = [&] { return clock.now > 0.5; };
    Player player(line, pacer, clock, 9600);
    EXPECT_EQ(player.handOver(hooks), PlayEnd::Stopped);
    EXPECT_EQ(line.sent.size() % 3, 0u);
    // Half a second at 960 bytes a second, give or take the lead.
    EXPECT_NEAR(static_cast<double>(line.sent.size()), 480.0, 60.0);
    EXPECT_EQ(line.sent, commands(line.sent.size() / 3));
    EXPECT_TRUE(pacer.idle());
    EXPECT_LT(src.given, 100u);
}

TEST_F(PlayerTest, APulledCableIsALostLineNotAFinishedSend)
{
    pacer.queue(commands(2000));
    line.failAfterWrites = 5;
    Player player(line, pacer, clock, 9600);
    EXPECT_EQ(player.handOver({}), PlayEnd::Lost);
    EXPECT_LT(line.sent.size(), 6000u);
}

TEST_F(PlayerTest, CarriedWaitsForTheLinesOwnPace)
{
    // 960 bytes at 9600 baud take a second on the line, whatever the writes did.
    pacer.queue(commands(320));
    Player player(line, pacer, clock, 9600);
    ASSERT_EQ(player.handOver({}), PlayEnd::Done);
    const double handedAt = clock.now;
    ASSERT_EQ(player.carry({}), PlayEnd::Done);
    EXPECT_GE(clock.now, line.writes.front().time + 1.0 - 1e-3);
    EXPECT_GE(clock.now, handedAt);
    EXPECT_EQ(pacer.handedOver().bytes(), 960u);
}

TEST_F(PlayerTest, NothingGoesOutWhileTheBoardSettlesAndAStopEndsTheWait)
{
    struct Case {
        double stopAt; // virtual seconds; < 0: no stop
        PlayEnd end;
        bool sent;
    };
    for (const Case c : {Case{-1, PlayEnd::Done, true}, Case{0.5, PlayEnd::Stopped, false}}) {
        VirtualClock clk;
        FakeLine l{&clk};
        l.forceOpen(1);
        l.settlesAt = 2.0;
        LinePacer p;
        p.queue(commands(10));
        std::vector<double> shown;
        PlayHooks hooks;
        hooks.settling = [&](double left) { shown.push_back(left); };
        hooks.stopRequested = [&] { return c.stopAt >= 0 && clk.now >= c.stopAt; };
        EXPECT_EQ(Player(l, p, clk, 9600).handOver(hooks), c.end);
        EXPECT_EQ(!l.sent.empty(), c.sent);
        if (c.sent)
            EXPECT_GE(l.writes.front().time, 2.0);
        else
            EXPECT_LT(clk.now, 0.6);
        // The wait was shown counting down, and its end once.
        ASSERT_GE(shown.size(), 2u);
        EXPECT_GT(shown.front(), 1.9);
        EXPECT_EQ(shown.back(), 0.0);
    }
}

} // namespace
} // namespace kalvor::test
