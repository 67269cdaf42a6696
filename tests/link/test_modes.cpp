// The On Line and Off Line switches.
#include <gtest/gtest.h>

#include "app/live_moves.h"
#include "app/modes.h"
#include "app/port_commands.h"
#include "link_fixture.h"

namespace kalvor::test {
namespace {

using Cmds = std::vector<std::pair<int, int>>;

class ModesTest : public LinkTest {
protected:
    // Calls the base SetUp first so the state and line it builds exist. Then every test starts the
    // same way: a sequence in columns 1 to 5, two homes outside the limits, port 1 open at 9600
    // baud and the editor Off Line, so that going On Line has work to do.
    void SetUp() override
    {
        LinkTest::SetUp();
        // Column 2 holds 250 on its third servo row (row 6), which the On Line test reads back as
        // 235 once clamped.
        setColumns({{100, 110, 120, 130, 140, 150, 160, 170},
                    {60, 60, 250, 60, 60, 60, 60, 60}, // 250 lies above the limits
                    {127},
                    {127},
                    {90, 91, 92, 93, 94, 95, 96, 97}});
        // Homes of 5 and 250 go out as 20 and 235, the limits that the On Line test shows being
        // applied.
        s.robot.atRow(4).home = 5;   // below the lower limit
        s.robot.atRow(5).home = 250; // above the upper limit
        line.open(1, "9600,N,8,1", 1024, nullptr);
        // Forces Off Line whatever the base fixture left, since both switches do nothing when the
        // mode already matches.
        s.lineMode = LineMode::OffLine;
    }
};

TEST_F(ModesTest, OnLineSendsClampedHomesThenMovesToColumnOne)
{
    goOnLine(s);
    const Cmds cmds = line.commands();
    ASSERT_GE(cmds.size(), 16u);
    // The first eight commands are the homes in servo order, clamped: 5 becomes 20, 250 becomes
    // 235 and the rest stay 127.
    EXPECT_EQ(slice(cmds, 0, 8), finals({20, 235, 127, 127, 127, 127, 127, 127}));
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(line.writes[i].bytes.size(), 3u); // one write per command
    // Then a move to column 1, ending with its eight positions.
    EXPECT_EQ(slice(cmds, cmds.size() - 8, 8), finals({100, 110, 120, 130, 140, 150, 160, 170}));
    // Between the homes and the final eight, each servo steps one unit per command, so each count
    // equals the distance: servo 0 from 20 to 100 is 80, servo 1 from 235 to 110 is 125, servo 2
    // from 127 to 120 is 7.
    EXPECT_EQ(positionsOf(slice(cmds, 8, cmds.size() - 16), 0).size(), 80u);
    EXPECT_EQ(positionsOf(slice(cmds, 8, cmds.size() - 16), 1).size(), 125u);
    EXPECT_EQ(positionsOf(slice(cmds, 8, cmds.size() - 16), 2).size(), 7u);

    EXPECT_TRUE(s.onLine());
    EXPECT_FALSE(s.offLine());
    EXPECT_EQ(s.view.status, "Online operation enabled.");
    EXPECT_EQ(s.grid.currentRow(), 1);
    EXPECT_EQ(s.grid.currentColumn(), 1);
    EXPECT_EQ(s.grid.selectionStartColumn(), 1);
    EXPECT_EQ(s.grid.selectionEndColumn(), 1);
    EXPECT_EQ(s.grid.selectionStartRow(), 1);
    // On Line selects column 1 from row 1 to row 11, with the cursor on row 1.
    EXPECT_EQ(s.grid.selectionEndRow(), 11);
    EXPECT_EQ(s.vars.servosAtColumn, 1);
    // The spare column is emptied on every one of the twelve rows.
    for (int r = 0; r < 12; ++r)
        EXPECT_EQ(s.grid.cell(r, s.spareCol()), "") << "row " << r;
    EXPECT_TRUE(s.view.playButton.enabled);
    EXPECT_TRUE(s.view.playOneStepButton.enabled);
    // While On Line, actions that could rewrite the sequence are off, and Play and Play One Step
    // are on.
    EXPECT_FALSE(s.view.selectAllAction.enabled);
    EXPECT_FALSE(s.view.pasteOverwritingAction.enabled);
    EXPECT_EQ(s.view.focus, FocusTarget::Grid);
    // The sequence was clamped into the limits, the times summed, the
    // interpolation menu follows column 1.
    EXPECT_EQ(s.grid.cell(6, 2), "235");
    EXPECT_EQ(s.grid.cell(3, 5), "2.5");
    EXPECT_TRUE(s.view.interpolationActions[1].checked);

    // Selecting On Line again changes nothing.
    line.clearLog();
    goOnLine(s);
    EXPECT_TRUE(line.sent.empty());
}

TEST_F(ModesTest, OnLineIsRefusedWithoutAPort)
{
    // With the port closed goOnLine must refuse. The status is first set to "x" so the test sees
    // it replaced by the error and the port's reason.
    line.close();
    const auto before = cells();
    s.setStatus("x");
    goOnLine(s);
    EXPECT_FALSE(s.onLine());
    EXPECT_TRUE(s.offLine());
    EXPECT_EQ(s.view.status, "Error! Comm port not opened. no port chosen");
    EXPECT_TRUE(line.sent.empty());
    // A refused switch sends no byte and leaves every cell and the mode as they were.
    EXPECT_EQ(cells(), before);
    EXPECT_FALSE(s.view.playButton.enabled);
}

TEST_F(ModesTest, OffLineHomesFromServoColumnAndKeepsTheSequence)
{
    // Homes of 127 on the two rows SetUp put outside the limits, so only the via point shapes the
    // path home.
    s.robot.atRow(4).home = 127;
    s.robot.atRow(5).home = 127;
    s.robot.atRow(4).via = 30; // servo 0 goes via 30; the others straight home
    goOnLine(s);
    // Moves to column 5, whose positions are 90 to 97. The cursor then goes to column 2, to show
    // that going Off Line puts it back on the servos' column.
    moveServosToColumn(s, 5);
    ASSERT_EQ(s.vars.servosAtColumn, 5);
    s.grid.setCurrentColumn(2);
    const auto before = cells();
    line.clearLog();

    goOffLine(s);
    const Cmds cmds = line.commands();
    // First move: servo 0 from 90 to 30 only, then the eight "intermediary" positions.
    EXPECT_EQ(positionsOf(slice(cmds, 0, 60), 0).size(), 60u);
    EXPECT_EQ(slice(cmds, 60, 8), finals({30, 91, 92, 93, 94, 95, 96, 97}));
    EXPECT_EQ(slice(cmds, cmds.size() - 8, 8), finals({127, 127, 127, 127, 127, 127, 127, 127}));
    // Total: 60 steps of servo 0 to its via point, then eight positions, then one step per unit
    // from 30 and 91 to 97 up to 127 (97, 36, 35, ..., 30), then the eight homes.
    EXPECT_EQ(cmds.size(), 60u + 8 + (97 + 36 + 35 + 34 + 33 + 32 + 31 + 30) + 8);

    EXPECT_EQ(cells(), before);
    EXPECT_EQ(s.vars.servosAtColumn, 5);
    EXPECT_EQ(s.grid.currentColumn(), 5);
    EXPECT_FALSE(s.vars.homingInProgress);
    EXPECT_FALSE(s.onLine());
    EXPECT_EQ(s.view.status, "Offline operatio is now enabled. You may edit the sequence freely.");
    EXPECT_TRUE(s.view.selectAllAction.enabled);
    EXPECT_TRUE(s.view.pasteOverwritingAction.enabled);
    EXPECT_FALSE(s.view.playButton.enabled);
    EXPECT_FALSE(s.view.playOneStepButton.enabled);
    // Off Line enables the interpolation choices 1 to 3 again.
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(s.view.interpolationActions[i].enabled);

    // Already Off Line: the servos rest at home, nothing goes out again.
    line.clearLog();
    goOffLine(s);
    EXPECT_TRUE(line.sent.empty());
    EXPECT_EQ(cells(), before);
}

TEST_F(ModesTest, OffLineWithAClosedPortOnlySetsTheCommands)
{
    goOnLine(s);
    // The port closes after going On Line, so going Off Line cannot home the servos.
    line.close();
    line.clearLog();
    s.setStatus("kept");
    const auto before = cells();
    goOffLine(s);
    EXPECT_TRUE(line.sent.empty());
    // Nothing is sent, the status set just before stays, and servosAtColumn remains 1.
    EXPECT_EQ(s.view.status, "kept");
    EXPECT_EQ(cells(), before);
    EXPECT_EQ(s.vars.servosAtColumn, 1);
    EXPECT_FALSE(s.view.playButton.enabled);
    EXPECT_FALSE(s.vars.homingInProgress);
}

TEST_F(ModesTest, OffLineAndOnLineBringTheServosBackToColumnOne)
{
    // What Go to First Col and Play all do when the servos stand further on.
    goOnLine(s);
    moveServosToColumn(s, 3);
    line.clearLog();
    goOffLine(s);
    goOnLine(s);
    // The servo column comes back to 1 even though the servos last stood at column 3.
    EXPECT_EQ(s.vars.servosAtColumn, 1);
    const Cmds cmds = line.commands();
    EXPECT_EQ(slice(cmds, cmds.size() - 8, 8), finals({100, 110, 120, 130, 140, 150, 160, 170}));
}

TEST_F(ModesTest, WithoutAConfigurationOnLineSendsTheFirstStepAsItIs)
{
    // No limits or homes to go by: no homing, no clamping into the limits,
    // only the eight positions, held within what a command can carry.
    s.grid.setCell(5, 1, "300");
    s.grid.setCell(6, 1, "-5");
    s.grid.setCell(7, 1, "not a number");
    s.grid.setCell(8, 1, "10");
    const auto before = cells();
    const CommandResult r = goOnLineAtFirstStep(s);
    EXPECT_TRUE(r.succeeded);
    EXPECT_EQ(r.status, "Online operation enabled.");
    // Rows 4 to 11 of column 1: 100 stays, 300 is cut to 255, -5 and the non-number become 0, 10
    // stays, then 150, 160 and 170.
    EXPECT_EQ(line.commands(), finals({100, 255, 0, 0, 10, 150, 160, 170}));
    // Only the sent values are bounded; the cells keep the text as typed.
    EXPECT_EQ(cells(), before);
    EXPECT_TRUE(s.onLine());
    EXPECT_EQ(s.vars.servosAtColumn, 1);
    EXPECT_TRUE(s.view.playButton.enabled);

    line.clearLog();
    // A second call reports success but sends nothing, since the editor is already On Line.
    EXPECT_TRUE(goOnLineAtFirstStep(s).succeeded);
    EXPECT_TRUE(line.sent.empty());
}

TEST_F(ModesTest, BothOnLineSwitchesSayWhyTheyEndOffLine)
{
    struct Case {
        const char* name;
        CommandResult (*goOn)(EditorState&);
        bool portOpen;
        const char* status;
        const char* reason;
    };
    // Each switch fails two ways. With a closed port, the portProblem text becomes the reason.
    // With an open port whose writes fail, it ends with the lost-port text and kLineFailedReason.
    const Case cases[] = {
        {"no port", goOnLine, false, "Error! Comm port not opened. /dev/ttyUSB0: Permission denied",
         "/dev/ttyUSB0: Permission denied"},
        {"no port, first step", goOnLineAtFirstStep, false,
         "Error! Comm port not opened. /dev/ttyUSB0: Permission denied", "/dev/ttyUSB0: Permission denied"},
        {"cable pulled", goOnLine, true, kPortLostText, kLineFailedReason},
        {"cable pulled, first step", goOnLineAtFirstStep, true, kPortLostText, kLineFailedReason},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case restarts Off Line, so the previous case's outcome cannot hide this switch's
        // own refusal.
        s.lineMode = LineMode::OffLine;
        s.portProblem = c.portOpen ? "" : "/dev/ttyUSB0: Permission denied";
        if (c.portOpen)
            line.forceOpen(1);
        else
            line.close();
        line.failWrites = c.portOpen;
        const CommandResult r = c.goOn(s);
        EXPECT_FALSE(r.succeeded);
        EXPECT_EQ(r.status, c.status);
        // The returned status is exactly the one shown in the view.
        EXPECT_EQ(r.status, s.view.status);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_TRUE(s.offLine());
    }
}

} // namespace
} // namespace kalvor::test
