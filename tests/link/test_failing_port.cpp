// A port that stops taking bytes (cable pulled, adapter gone): one failed
// write, the port closed, Off Line without homing, the sequence untouched.
#include <gtest/gtest.h>

#include <functional>

#include "app/live_moves.h"
#include "app/modes.h"
#include "app/port_commands.h"
#include "link_fixture.h"
#include "app/editing.h"
#include "app/clipboard_columns.h"

namespace kalvor::test {
namespace {

// Fixture that starts with the port open at 9600,N,8,1 but Off Line, so writes begin only when a
// test runs a command.
class FailingPortTest : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        setColumns({{100, 110, 120, 130, 140, 150, 160, 170}, {60}, {200}, {90}});
        s.robot.atRow(4).via = 30;
        line.open(1, "9600,N,8,1", 1024, nullptr);
        s.lineMode = LineMode::OffLine;
    }

    // A lost port means one failed write and a closed port. It also means Off Line with Play
    // disabled, no homing flagged, no port ticked on menu entries 1 to 4, and an empty spare
    // column.
    void expectPortLost()
    {
        EXPECT_EQ(line.failedWrites, 1);
        EXPECT_FALSE(line.isOpen());
        EXPECT_EQ(s.view.status, kPortLostText);
        EXPECT_FALSE(s.onLine());
        EXPECT_TRUE(s.offLine());
        EXPECT_FALSE(s.view.playButton.enabled);
        EXPECT_FALSE(s.vars.homingInProgress);
        for (int i = 1; i <= 4; ++i)
            EXPECT_FALSE(s.view.commPortActions[i].checked);
        for (int r = 0; r < 12; ++r)
            EXPECT_EQ(s.grid.cell(r, s.spareCol()), "");
        // Whatever stopped part-way, the current cell is on a step.
        EXPECT_GE(s.grid.currentColumn(), 1);
        EXPECT_LE(s.grid.currentColumn(), s.lastDataCol());
    }
};

struct Sender {
    const char* name;
    int goodWrites;  // writes that still go out before the cable is pulled
    bool fromOnLine; // the switch to On Line has run before
    bool editsGrid;  // the command's own edit, made Off Line too
    // The command under test, run on the fixture's state.
    std::function<void(EditorState&)> act;
};

class EverySender : public FailingPortTest, public ::testing::WithParamInterface<Sender> {};

TEST_P(EverySender, GivesUpOnceAndLeavesTheSequence)
{
    const Sender& c = GetParam();
    // Commands that only send On Line need the switch first, and it runs before failAfterWrites is
    // set, so all its writes succeed.
    if (c.fromOnLine) {
        goOnLine(s);
        ASSERT_TRUE(s.onLine());
    }
    const auto before = cells();
    const int servoColumn = s.vars.servosAtColumn;
    // Cleared so that writes.size() counts only the writes made by the command under test.
    line.clearLog();
    // The first goodWrites writes succeed and the next one fails. For OnLineHomes, three writes go
    // out and the fourth closes the port.
    line.failAfterWrites = c.goodWrites;
    c.act(s);
    expectPortLost();
    EXPECT_EQ(static_cast<int>(line.writes.size()), c.goodWrites);
    // Commands with their own edit keep it even though their send failed.
    if (c.editsGrid)
        EXPECT_NE(cells(), before);
    else
        EXPECT_EQ(cells(), before);
    // A failed move never records the servos at a new column.
    EXPECT_EQ(s.vars.servosAtColumn, servoColumn);

    // Nothing more is tried afterwards.
    moveServosToColumn(s, 3);
    barDragged(s, 0, 1, 1200);
    barArrowKey(s, 0, 37);
    goOffLine(s);
    EXPECT_EQ(line.failedWrites, 1);
    EXPECT_EQ(s.view.status, kPortLostText);
}

// Each row's goodWrites places the failure at a different point of its command, and both playback
// rows expect sendBytes to report the failure.
INSTANTIATE_TEST_SUITE_P(
    Senders, EverySender,
    ::testing::Values(Sender{"OnLineHomes", 3, false, false, [](EditorState& s) { goOnLine(s); }},
                      Sender{"OnLineMove", 20, false, false, [](EditorState& s) { goOnLine(s); }},
                      Sender{"ColumnChange", 30, true, false, [](EditorState& s) { moveServosToColumn(s, 4); }},
                      Sender{"FinalCommands", 0, true, false,
                             [](EditorState& s) { moveServosBetweenColumns(s, 1, 1); }},
                      Sender{"OffLineHoming", 10, true, false, [](EditorState& s) { goOffLine(s); }},
                      Sender{"HomeServos", 10, true, true, [](EditorState& s) { homeServosAndFocusGrid(s); }},
                      Sender{"BarDrag", 0, true, true,
                             [](EditorState& s) {
                                 // The press comes first, so that the drag has a starting value,
                                 // and the drag's send then fails on the first write.
                                 barPressed(s, 0, 1, 900);
                                 barDragged(s, 0, 1, 1000);
                             }},
                      Sender{"ArrowKey", 0, true, true, [](EditorState& s) { barArrowKey(s, 0, 39); }},
                      Sender{"Playback", 1, true, false,
                             [](EditorState& s) { EXPECT_FALSE(sendBytes(s, std::string(5000, '\x7f'))); }},
                      Sender{"PlaybackLastPiece", 2, true, false,
                             [](EditorState& s) { EXPECT_FALSE(sendBytes(s, std::string(2100, '\x7f'))); }}),
    [](const ::testing::TestParamInfo<Sender>& info) { return std::string(info.param.name); });

// Fixture columns at row 4 are 100, 60, 200 and 90.
TEST_F(FailingPortTest, EditingAfterALostSwitchKeepsTheSequence)
{
    // Lost while the switch sent the home positions from the spare column.
    s.grid.setCurrentColumn(3);
    // The switch to On Line fails on its fourth write, and the current column stays at 3.
    line.failAfterWrites = 3;
    goOnLine(s);
    ASSERT_FALSE(s.onLine());
    EXPECT_EQ(s.grid.currentColumn(), 3);
    const int steps = s.lastDataCol();
    // Backspace at column 3 removes column 2, so 200 moves into column 2 and the last data column
    // drops from 4 to 3.
    backspaceColumn(s);
    EXPECT_EQ(s.lastDataCol(), steps - 1);
    EXPECT_EQ(s.grid.cell(4, 1), "100"); // step 1 is no copy of the labels
    EXPECT_EQ(s.grid.cell(4, 2), "200"); // the step before the cell went
    EXPECT_EQ(s.grid.cell(0, 1), "1");
    // Typing a digit edits a cell without adding a step.
    gridKeyPress(s, key::Digit0 + 5);
    EXPECT_EQ(s.lastDataCol(), steps - 1);
}

TEST_F(FailingPortTest, GoingOnLineAgainIsRefusedUntilThePortIsReopened)
{
    goOnLine(s);
    // The arrow key's send fails and closes the port, and clearing failWrites afterwards does not
    // reopen it.
    line.failWrites = true;
    barArrowKey(s, 2, 39);
    line.failWrites = false;
    goOnLine(s);
    EXPECT_FALSE(s.onLine());
    // The switch is refused, naming no port, until commPort is set and the configured port is
    // opened again.
    EXPECT_EQ(s.view.status, "Error! Comm port not opened. no port chosen");
    s.robot.commPort = 1;
    openConfiguredPort(s);
    goOnLine(s);
    EXPECT_TRUE(s.onLine());
}

} // namespace
} // namespace kalvor::test
