// Column moves, homing and the position bars, on a fake line and a virtual clock.
#include <gtest/gtest.h>

#include <cmath>

#include "app/editing.h"
#include "app/live_moves.h"
#include "app/modes.h"
#include "link_fixture.h"

namespace kalvor::test {
namespace {

using Cmds = std::vector<std::pair<int, int>>;

class LiveTest : public LinkTest {};

// When the smooth curve from a to b over T first rounds to p.
double curveReaches(double a, double b, double T, int p)
{
    auto reached = [&](double e) {
        const double u = e / T;
        const double v = std::nearbyint(a + (b - a) * (3 * u * u - 2 * u * u * u));
        return b > a ? v >= p : v <= p;
    };
    double lo = 0, hi = T;
    for (int i = 0; i < 60; ++i)
        (reached(0.5 * (lo + hi)) ? hi : lo) = 0.5 * (lo + hi);
    return hi;
}

TEST_F(LiveTest, MoveBetweenEqualColumnsSendsOnlyTheEightFinalCommands)
{
    setColumns({{30, 40, 50, 60, 70, 80, 90, 100}, {30, 40, 50, 60, 70, 80, 90, 100}});
    forceOnLine();
    s.setStatus("something");
    moveServosBetweenColumns(s, 1, 2);
    EXPECT_EQ(line.commands(), finals({30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(line.writes.size(), 8u); // one write per command
    EXPECT_EQ(s.vars.servosAtColumn, 2);
    EXPECT_EQ(s.view.status, "");
    EXPECT_EQ(s.grid.currentRow(), 11);
    EXPECT_EQ(s.grid.currentColumn(), 2);
    EXPECT_EQ(s.grid.selectionStartColumn(), 2);
    EXPECT_EQ(s.grid.selectionStartRow(), 1);
    EXPECT_EQ(s.grid.selectionEndRow(), 11);
    // Servo 1 started from column 1's 30 (no way commands before its final)
    // and servo 8 went to column 2's 100.
    EXPECT_EQ(line.commands().front(), std::make_pair(0, 30));
    EXPECT_EQ(line.commands().back(), std::make_pair(7, 100));
}

TEST_F(LiveTest, MoveFollowsTheCurveOnTime)
{
    // Servo 1 sets the duration; servo 3 goes down more slowly; servo 2 rests.
    setColumns({{100, 127, 200, 127, 127, 127, 127, 127}, {200, 127, 140, 127, 127, 127, 127, 127}});
    s.robot.atRow(4).velocity[3] = 60;
    s.robot.atRow(6).velocity[3] = 10;
    forceOnLine();
    // A line fast enough to carry every command as it comes (at 9600 baud
    // this move outruns the line; see MoveThatOutrunsTheLine...).
    line.settings = "19200,N,8,1";
    s.robot.baudRate = 19200;
    const double T = static_cast<float>(1.5 * 100 * 60 / 17000.0);
    const double t0 = clock.now + clock.tick; // the move's first reading
    moveServosBetweenColumns(s, 1, 2);

    const Cmds cmds = line.commands();
    ASSERT_EQ(cmds.size(), 100u + 60u + 8u);
    EXPECT_EQ(slice(cmds, 160, 8), finals({200, 127, 140, 127, 127, 127, 127, 127}));
    EXPECT_TRUE(positionsOf(slice(cmds, 0, 160), 1).empty());
    // Every unit of travel goes out once, in order.
    std::vector<int> up = positionsOf(slice(cmds, 0, 160), 0), down = positionsOf(slice(cmds, 0, 160), 2);
    ASSERT_EQ(up.size(), 100u);
    ASSERT_EQ(down.size(), 60u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(up[static_cast<std::size_t>(i)], 101 + i);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(down[static_cast<std::size_t>(i)], 199 - i);

    // Each command leaves within a millisecond of the curve reaching it.
    for (std::size_t i = 0; i < 160; ++i) {
        const auto [servo, p] = cmds[i];
        const double due = servo == 0 ? curveReaches(100, 200, T, p) : curveReaches(200, 140, T, p);
        const double late = (line.writes[i].time - t0) - due;
        EXPECT_GE(late, -1e-4) << "command " << i;
        EXPECT_LE(late, 1e-3) << "command " << i;
    }
    EXPECT_GE(line.writes[160].time - t0, T);
    EXPECT_LE(line.writes[160].time - t0, T + 1e-3);
    // It rested between positions instead of reading the clock flat out.
    EXPECT_GT(clock.sleeps, 50);
    EXPECT_EQ(s.vars.servosAtColumn, 2);
}

TEST_F(LiveTest, MoveThatOutrunsTheLineKeepsItsCommandsAndStaysWithinTheLead)
{
    // 100 + 60 commands in 0.26 s: more than 2400 baud carries in that time.
    setColumns({{100, 127, 200, 127, 127, 127, 127, 127}, {200, 127, 140, 127, 127, 127, 127, 127}});
    s.robot.atRow(6).velocity[3] = 10;
    forceOnLine();
    line.settings = "2400,N,8,1";
    s.robot.baudRate = 2400;
    const double T = static_cast<float>(1.5 * 100 * 30 / 17000.0);
    const double t0 = clock.now + clock.tick;
    ASSERT_TRUE(moveServosBetweenColumns(s, 1, 2));

    const Cmds cmds = line.commands();
    ASSERT_EQ(cmds.size(), 100u + 60u + 8u);
    EXPECT_EQ(slice(cmds, 160, 8), finals({200, 127, 140, 127, 127, 127, 127, 127}));
    std::vector<int> up = positionsOf(slice(cmds, 0, 160), 0);
    ASSERT_EQ(up.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(up[static_cast<std::size_t>(i)], 101 + i);
    // The line runs back to back from the first command; no write runs more
    // than 40 ms (9.6 bytes) ahead of it.
    const double start = line.writes.front().time;
    std::size_t written = 0;
    for (const auto& w : line.writes) {
        written += w.bytes.size();
        const double carried = (w.time - start) * 240.0;
        EXPECT_LE(static_cast<double>(written) - carried, 9.6 + 3) << "at " << w.time - t0;
    }
    // 504 bytes take 2.1 s at 240 bytes a second: the move returns when the
    // last of them is handed over, not at T.
    EXPECT_GT(clock.now - t0, 504 / 240.0 - 0.05);
    EXPECT_GT(clock.now - t0, T);
}

TEST_F(LiveTest, AMoveLongerThanAMinuteIsMadeOnlyWhenTheUserAgrees)
{
    // Velocities of 32767 make a move of 100 units last 289 s.
    setColumns({{27}, {127}});
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
        s.robot.atRow(r).velocity[3] = 32767;
    forceOnLine();
    s.vars.servosAtColumn = 1;

    prompter.answers = {MsgAnswer::Cancel};
    EXPECT_FALSE(moveServosBetweenColumns(s, 1, 2));
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(prompter.boxes[0].defaultButton, MsgAnswer::Cancel);
    EXPECT_NE(prompter.boxes[0].text.find("289 s"), std::string::npos) << prompter.boxes[0].text;
    EXPECT_TRUE(line.sent.empty());
    EXPECT_EQ(s.vars.servosAtColumn, 1);
    EXPECT_EQ(s.view.status, "Move not made: it would take 289 s (more than 60 s); check the Fast velocities.");
    // A column change stops at the refused move instead of asking again and again.
    moveServosToColumn(s, 2);
    EXPECT_EQ(prompter.boxes.size(), 2u);

    // Agreed: the move is made (the virtual clock lets it pass at once).
    prompter.answers = {MsgAnswer::Ok};
    EXPECT_TRUE(moveServosBetweenColumns(s, 1, 2));
    EXPECT_EQ(positionsOf(line.commands(), 0).back(), 127);
    EXPECT_EQ(s.vars.servosAtColumn, 2);
}

// A click on a later column whose first move is refused: the servos stay,
// so the selection and the current column stay on their column too.
TEST_F(LiveTest, ARefusedLongMoveLeavesTheSelectionWhereTheServosAre)
{
    setColumns({{127}, {127}, {27}, {127}});
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
        s.robot.atRow(r).velocity[3] = 32767;
    forceOnLine();
    gridClick(s, 5, 2);
    ASSERT_EQ(s.vars.servosAtColumn, 2);
    prompter.answers = {MsgAnswer::Cancel};
    gridClick(s, 6, 4); // 2 -> 3 is the long move
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(s.vars.servosAtColumn, 2);
    EXPECT_EQ(s.grid.currentColumn(), 2);
    EXPECT_EQ(s.grid.selectionStartColumn(), 2);
    EXPECT_EQ(s.grid.selectionEndColumn(), 2);
}

TEST_F(LiveTest, GoingOnLineWithARefusedMoveStaysOffLineAtHome)
{
    setColumns({{27}});
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
        s.robot.atRow(r).velocity[3] = 32767;
    line.open(1, "9600,N,8,1", 1024, nullptr);
    s.lineMode = LineMode::OffLine;
    prompter.answers = {MsgAnswer::Cancel};
    goOnLine(s);
    EXPECT_FALSE(s.onLine());
    EXPECT_TRUE(line.isOpen());
    EXPECT_EQ(line.commands(), finals({127, 127, 127, 127, 127, 127, 127, 127})); // home, no homing after
    EXPECT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(s.view.status.rfind("Move not made", 0), 0u) << s.view.status;
    EXPECT_EQ(s.grid.cell(4, s.spareCol()), "");
}

TEST_F(LiveTest, MoveLetsTheScreenFollowEveryTwentyMilliseconds)
{
    setColumns({{20, 127, 127, 127, 127, 127, 127, 127}, {235, 127, 127, 127, 127, 127, 127, 127}});
    s.robot.atRow(4).velocity[3] = 200; // about 3.8 s
    forceOnLine();
    std::vector<double> pumps;
    s.onWorkProgress = [&] { pumps.push_back(clock.now); };
    moveServosBetweenColumns(s, 1, 2);
    const double T = 1.5 * 215 * 200 / 17000.0;
    ASSERT_GT(pumps.size(), static_cast<std::size_t>(T / 0.03));
    for (std::size_t i = 1; i < pumps.size(); ++i)
        EXPECT_LE(pumps[i] - pumps[i - 1], 0.045);
}

TEST_F(LiveTest, NothingMovesOffLineButHomingMoves)
{
    setColumns({{30, 30, 30, 30, 30, 30, 30, 30}, {60, 60, 60, 60, 60, 60, 60, 60}});
    line.forceOpen(1);
    s.lineMode = LineMode::OffLine;
    moveServosBetweenColumns(s, 1, 2);
    moveServosToColumn(s, 2);
    EXPECT_TRUE(line.sent.empty());
    EXPECT_EQ(s.vars.servosAtColumn, 1);

    s.vars.homingInProgress = true;
    moveServosBetweenColumns(s, 1, 2);
    EXPECT_EQ(line.commands().size(), 8u * 30 + 8);
    EXPECT_EQ(s.vars.servosAtColumn, 2);
}

TEST_F(LiveTest, ColumnChangePlaysEveryColumnBetween)
{
    setColumns({{20}, {30}, {40}, {50}, {60}, {70}, {80}});
    forceOnLine();
    s.vars.servosAtColumn = 2;
    moveServosToColumn(s, 6);
    const Cmds cmds = line.commands();
    // Four moves of ten units on servo 0, each ending with its eight commands.
    ASSERT_EQ(cmds.size(), 4u * 18);
    for (int m = 0; m < 4; ++m) {
        const int from = 30 + 10 * m;
        const Cmds move = slice(cmds, static_cast<std::size_t>(m) * 18, 18);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(move[static_cast<std::size_t>(i)], std::make_pair(0, from + 1 + i));
        EXPECT_EQ(slice(move, 10, 8), finals({from + 10, 127, 127, 127, 127, 127, 127, 127}));
    }
    EXPECT_EQ(s.vars.servosAtColumn, 6);
    EXPECT_EQ(s.grid.currentRow(), 11);
    EXPECT_EQ(s.grid.currentColumn(), 6);

    line.clearLog();
    moveServosToColumn(s, 4); // and back, column by column
    EXPECT_EQ(line.commands().size(), 2u * 18);
    EXPECT_EQ(line.commands()[0], std::make_pair(0, 69));
    EXPECT_EQ(s.vars.servosAtColumn, 4);
}

TEST_F(LiveTest, ServosWithoutFastVelocityJumpToTheirFinals)
{
    setColumns({{30, 30, 127, 127, 127, 127, 127, 127}, {90, 90, 127, 127, 127, 127, 127, 127}});
    s.robot.atRow(4).velocity[3] = 0;
    forceOnLine();
    // Servo 2 still sets the duration; servo 1 rides its curve.
    moveServosBetweenColumns(s, 1, 2);
    EXPECT_EQ(positionsOf(line.commands(), 0).size(), 61u);

    line.clearLog();
    s.robot.atRow(5).velocity[3] = 0;
    moveServosBetweenColumns(s, 2, 1);
    EXPECT_EQ(line.commands(), finals({30, 30, 127, 127, 127, 127, 127, 127}));
}

TEST_F(LiveTest, PositionsBeyondOneByteGoOutHeldAtTheEnds)
{
    setColumns({{100, 127, 127, 127, 127, 127, 127, 127}, {300, 127, 127, 127, 127, 127, 127, 127}});
    forceOnLine();
    moveServosBetweenColumns(s, 1, 2);
    const std::vector<int> p = positionsOf(line.commands(), 0);
    ASSERT_EQ(p.size(), 155u + 1);
    EXPECT_EQ(p.front(), 101);
    EXPECT_EQ(p[154], 255);
    EXPECT_EQ(p.back(), 255);
}

TEST_F(LiveTest, BarFocusColoursAndStatus)
{
    barFocused(s, 2);
    barFocused(s, 5);
    EXPECT_EQ(s.grid.currentRow(), 9);
    EXPECT_EQ(s.view.status, kBarFocusText);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(s.view.barColour[static_cast<std::size_t>(k)], k == 5 ? BarColour::LightGreen : BarColour::White);
    barUnfocused(s, 5);
    EXPECT_EQ(s.view.barColour[5], BarColour::White);
}

TEST_F(LiveTest, DragScalesClampsAndColours)
{
    forceOnLine();
    s.grid.setCell(5, 1, "100");
    // Left button: 255 units per 2100 twips, starting from the cell's value.
    barPressed(s, 1, 1, 840); // 840 * 255 / 2100 = 102
    EXPECT_EQ(s.vars.barDragOffset[1], 2);
    EXPECT_EQ(s.grid.currentRow(), 5);
    barDragged(s, 1, 1, 840 + 210); // +25.5 -> 127.5 - 2 = 125.5 -> 126 (half to even)
    EXPECT_EQ(s.grid.cell(5, 1), "126");
    EXPECT_EQ(s.view.barColour[1], BarColour::LightGreen);
    barDragged(s, 1, 1, 840 + 210); // unchanged still sends and writes
    barDragged(s, 1, 1, 3000);      // far past the upper limit
    EXPECT_EQ(s.grid.cell(5, 1), "235");
    EXPECT_EQ(s.view.barColour[1], BarColour::LightRed);
    barDragged(s, 1, 1, 0); // below the lower limit
    EXPECT_EQ(s.grid.cell(5, 1), "20");
    EXPECT_EQ(s.view.barColour[1], BarColour::LightRed);
    barDragged(s, 1, 1, 840);
    EXPECT_EQ(s.view.barColour[1], BarColour::LightGreen);
    EXPECT_EQ(line.commands(), (Cmds{{1, 126}, {1, 126}, {1, 235}, {1, 20}, {1, 100}}));

    // Right button: the same travel moves 100/255 as far.
    line.clearLog();
    barPressed(s, 1, 2, 840); // 40 - 100
    EXPECT_EQ(s.vars.barDragOffset[1], -60);
    barDragged(s, 1, 2, 840 + 2100 * 51 / 100.0);
    EXPECT_EQ(s.grid.cell(5, 1), "151");
    // Both buttons, or none: nothing.
    barDragged(s, 1, 3, 100);
    barDragged(s, 1, 0, 100);
    EXPECT_EQ(s.grid.cell(5, 1), "151");
    EXPECT_EQ(line.commands(), (Cmds{{1, 151}}));
}

TEST_F(LiveTest, DragOffLineWritesTheCellOnly)
{
    line.forceOpen(1);
    s.lineMode = LineMode::OffLine;
    s.grid.setCell(4, 1, "50");
    barPressed(s, 0, 1, 0);
    barDragged(s, 0, 1, 2100 * 10 / 255.0);
    EXPECT_EQ(s.grid.cell(4, 1), "60");
    EXPECT_TRUE(line.sent.empty());
}

TEST_F(LiveTest, ArrowKeysStepWithinTheLimits)
{
    forceOnLine();
    struct Case {
        std::string cell;
        int key;
        std::string after;
        bool sends;
        int offsetChange;
    };
    const std::vector<Case> cases = {
        {"100", 39, "101", true, -1}, {"100", 37, "99", true, +1},
        {"235", 39, "235", false, 0}, {"20", 37, "20", false, 0},
        {"250", 39, "250", false, 0}, {"250", 37, "249", true, +1}, // outside: one step inward
        {"5", 39, "6", true, -1},     {"100", 38, "100", false, 0}, // other keys do nothing
    };
    for (const auto& c : cases) {
        line.clearLog();
        s.grid.setCell(7, 1, c.cell);
        const int offset = s.vars.barDragOffset[3];
        barArrowKey(s, 3, c.key);
        EXPECT_EQ(s.grid.cell(7, 1), c.after) << c.cell << " key " << c.key;
        EXPECT_EQ(s.vars.barDragOffset[3] - offset, c.offsetChange) << c.cell << " key " << c.key;
        EXPECT_EQ(line.commands(), (c.sends ? Cmds{{3, std::stoi(c.after)}} : Cmds{})) << c.cell;
    }
}

TEST_F(LiveTest, HomingPassesThroughTheIntermediaryPositions)
{
    setColumns({{200, 200, 200, 200, 200, 200, 200, 200}});
    s.robot.atRow(4).via = 150;  // servo 0 via 150
    s.robot.atRow(5).via = 10;   // servo 1 via 10, held at the lower limit 20
    s.robot.atRow(6).home = 250; // servo 2 home above the upper limit: 235
    forceOnLine();
    homeServos(s);
    const Cmds cmds = line.commands();
    // First move: servos 0 and 1 only, then the eight intermediary positions.
    const std::size_t first = 50 + 180;
    ASSERT_EQ(cmds.size(), first + 8 + (23 + 107 + 35 + 5 * 73) + 8);
    EXPECT_EQ(positionsOf(slice(cmds, 0, first), 0).size(), 50u);
    EXPECT_EQ(positionsOf(slice(cmds, 0, first), 1).size(), 180u);
    EXPECT_EQ(slice(cmds, first, 8), finals({150, 20, 200, 200, 200, 200, 200, 200}));
    EXPECT_EQ(slice(cmds, cmds.size() - 8, 8), finals({127, 127, 235, 127, 127, 127, 127, 127}));
    // The column holds the home positions; the spare column is empty again.
    EXPECT_EQ(column(1), finals({127, 127, 235, 127, 127, 127, 127, 127}));
    for (int r = 0; r < 12; ++r)
        EXPECT_EQ(s.grid.cell(r, s.spareCol()), "");
    EXPECT_EQ(s.grid.currentColumn(), 1);
    EXPECT_EQ(s.vars.servosAtColumn, 1);
}

TEST_F(LiveTest, HomeServosOffLineFillsTheColumnAndSendsNothing)
{
    setColumns({{200, 200, 200, 200, 200, 200, 200, 200}, {90, 90, 90, 90, 90, 90, 90, 90}});
    s.robot.atRow(4).via = 150;
    s.robot.atRow(5).home = 3;
    line.forceOpen(1);
    s.lineMode = LineMode::OffLine;
    s.vars.servosAtColumn = 1;
    s.grid.setCurrentColumn(2);
    homeServosAndFocusGrid(s);
    EXPECT_TRUE(line.sent.empty());
    EXPECT_EQ(column(2), finals({127, 20, 127, 127, 127, 127, 127, 127}));
    EXPECT_EQ(column(1), finals({200, 200, 200, 200, 200, 200, 200, 200}));
    EXPECT_EQ(s.grid.cell(4, s.spareCol()), "");
    EXPECT_EQ(s.vars.servosAtColumn, 1);
    EXPECT_EQ(s.grid.currentColumn(), 2);
    EXPECT_EQ(s.view.focus, FocusTarget::Grid);
}

} // namespace
} // namespace kalvor::test
