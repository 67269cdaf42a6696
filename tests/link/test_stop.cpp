// A stop asked for by the user during each kind of motion, on a fake line
// and a virtual clock: it ends at a command boundary, nothing is handed over
// afterwards, the servos stand where the last commands sent them, and the
// next motion starts from there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "app/live_moves.h"
#include "app/modes.h"
#include "app/motion_stop.h"
#include "link_fixture.h"
#include "app/playback_commands.h"

namespace kalvor::test {
namespace {

// Servo 1 swings 100 units from step to step (0.26 s at Fast velocity 30);
// the steps are 0.5 s, code 1. Its intermediary position is 27.
const std::vector<std::vector<int>> kSwing = {{27}, {127}, {227}, {127}, {27}};

struct StopCase {
    const char* name;
    int servoColumn; // where the servos stand before
    bool onLineBefore;
    std::function<void(EditorState&)> motion;
    double stopAfter; // seconds of clock into the motion
    int step;         // "Stopped at step N."
    bool onLineAfter;
    std::function<void(EditorState&)> nextMotion;
};

void playAll(EditorState& s)
{
    playSequence(s);
}
void playOne(EditorState& s)
{
    playOneStep(s);
}
void clickColumn5(EditorState& s)
{
    s.grid.setCurrentColumn(5);
    moveServosToColumn(s, 5);
}
void nextColumn(EditorState& s)
{
    moveServosToColumn(s, s.vars.servosAtColumn + 1);
}

const StopCase kCases[] = {
    // 0.5 s a step: 1.25 s in falls in step 3.
    {"PlayAll", 1, true, playAll, 1.25, 3, true, nextColumn},
    {"PlayOneStep", 2, true, playOne, 0.2, 2, true, playOne},
    // Moves 1->2->3->4->5 of 0.26 s each: 0.4 s in is the move from 2.
    {"ColumnMove", 1, true, clickColumn5, 0.4, 2, true, nextColumn},
    // From 227 to the intermediary 27: 200 single steps, which the line
    // carries in about 0.66 s; then home, 100 steps, about 0.31 s more.
    {"HomeServosFirstMove", 3, true, homeServosAndFocusGrid, 0.2, 3, true, nextColumn},
    {"HomeServosSecondMove", 3, true, homeServosAndFocusGrid, 0.8, 3, true, nextColumn},
    {"OffLine", 3, true, goOffLine, 0.2, 3, false, goOnLine},
    // Home 127 to column 1's 27: 0.26 s.
    {"OnLine", 1, false, goOnLine, 0.1, 1, true, nextColumn},
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class StopTest : public LinkTest, public ::testing::WithParamInterface<StopCase> {
protected:
    // The positions of every column, spare included (the switches rewrite
    // the derived rows).
    std::vector<std::string> positionCells() const
    {
        std::vector<std::string> out;
        for (int c = 1; c < s.grid.columnCount(); ++c)
            for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
                out.push_back(s.grid.cell(r, c));
        return out;
    }
};

TEST_P(StopTest, EndsAtACommandWhereTheServosStandAndTheNextMoveStartsThere)
{
    const StopCase& c = GetParam();
    setColumns(kSwing);
    s.robot.atRow(kFirstServoRow).via = 27;
    line.forceOpen(1);
    s.lineMode = c.onLineBefore ? LineMode::OnLine : LineMode::OffLine;
    s.view.playButton.enabled = s.view.playOneStepButton.enabled = c.onLineBefore;
    s.vars.servosAtColumn = static_cast<std::int16_t>(c.servoColumn);
    s.grid.setCurrentColumn(c.servoColumn);
    const std::vector<std::string> before = positionCells();

    const double t0 = clock.now;
    double stopAt = -1;
    s.onWorkProgress = [&] {
        if (stopAt < 0 && clock.now >= t0 + c.stopAfter) {
            stopAt = clock.now;
            s.requestStop();
        }
    };
    c.motion(s);
    ASSERT_GE(stopAt, 0) << "the motion ended before the stop";

    // Nothing handed over after the stop, and never part of a command.
    ASSERT_FALSE(line.writes.empty());
    EXPECT_LE(line.writes.back().time, stopAt);
    EXPECT_EQ(line.sent.size() % 3, 0u);
    // The record of what was sent agrees with the line.
    const auto sentBefore = line.commands();
    std::array<int, 8> standing{-1, -1, -1, -1, -1, -1, -1, -1};
    for (const auto& [servo, p] : sentBefore)
        standing[static_cast<std::size_t>(servo)] = p;
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(s.pacer.handedOver().at(k), standing[static_cast<std::size_t>(k)]) << "servo " << k;
    // Servo 1 was caught mid-way.
    EXPECT_NE(standing[0] % 100, 27);

    EXPECT_EQ(s.view.status, stoppedAtStepText(c.step));
    EXPECT_EQ(s.vars.servosAtColumn, c.step);
    EXPECT_EQ(s.grid.currentColumn(), c.step);
    EXPECT_EQ(s.grid.selectionStartColumn(), c.step);
    EXPECT_EQ(s.onLine(), c.onLineAfter);
    EXPECT_EQ(s.view.playButton.enabled, c.onLineAfter);
    EXPECT_TRUE(s.servosBetweenSteps);
    // A stopped motion changes no cell (the homing's column keeps its own
    // values, the spare column is empty).
    EXPECT_EQ(positionCells(), before);

    // The next motion starts where the servos stand: no servo jumps.
    s.clearStopRequest();
    s.onWorkProgress = nullptr;
    line.clearLog();
    c.nextMotion(s);
    const auto next = line.commands();
    ASSERT_FALSE(next.empty());
    for (int k = 0; k < 8; ++k)
        for (const auto& [servo, p] : next)
            if (servo == k && standing[static_cast<std::size_t>(k)] >= 0) {
                EXPECT_LE(std::abs(p - standing[static_cast<std::size_t>(k)]), 2) << "servo " << k + 1 << " jumped";
                break;
            }
    EXPECT_FALSE(s.servosBetweenSteps);
    EXPECT_TRUE(s.onLine());
}

INSTANTIATE_TEST_SUITE_P(Motions, StopTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkTest, WithoutAStopTheServosFollowTheGridAsBefore)
{
    // The record of sent positions changes nothing by itself: a move after a
    // complete one starts from the grid's column.
    setColumns(kSwing);
    forceOnLine();
    moveServosToColumn(s, 2);
    EXPECT_FALSE(s.servosBetweenSteps);
    s.grid.setCell(kFirstServoRow, 2, "150"); // edited after the move
    line.clearLog();
    moveServosToColumn(s, 3);
    EXPECT_EQ(positionsOf(line.commands(), 0).front(), 151);
    EXPECT_EQ(s.vars.servosAtColumn, 3);
    EXPECT_EQ(s.view.status, "");
}

} // namespace
} // namespace kalvor::test
