// The Limits, Home and Velocity dialogs' core: loading, keys, Copy and Paste,
// and the OK rules with their exact messages.
#include <gtest/gtest.h>

#include "app/editor_state.h"
#include "app/dialogs/settings_form.h"
#include "app/editing.h"
#include "support/robot_setup.h"
#include "support/scripted_prompter.h"

using namespace kalvor;

namespace {

// The text expected in every box raised when a value above 255 is held at 255; KeySequences checks
// that each box it records carries this text, the title "Error!" and the exclamation icon.
const std::string kCapped = "The maximum value is 255";

// Each test gets a fresh state whose prompter and clipboard point at this fixture's members, so
// message boxes are recorded instead of shown and Copy and Paste go through memory. The robot
// starts with limits 10..240, homes 0 and 127, and velocities 100, 80, 60, 40, 20.
struct SettingsFixture : ::testing::Test {
    EditorState s;
    test::ScriptedPrompter prompter;
    test::MemoryClipboard clipboard;

    SettingsFixture()
    {
        s.prompter = &prompter;
        s.clipboard = &clipboard;
        s.vars.configFilePath = "Default.CFG";
        test::setLimits(s.robot, 10, 240);
        test::setHomes(s.robot, 0, 127);
        test::setVelocities(s.robot, {100, 80, 60, 40, 20});
    }

    // A form is loaded from the state; the robot's tables change only through acceptSettings or
    // cancelSettings on that form.
    SettingsForm open(SettingsKind kind) { return loadSettingsForm(s, kind); }

    // Codes go through settingsGridKeyPress, the same call the dialog uses for a key, one at a
    // time; the tests type digits as character codes, for example 51, 48, 48 for "300".
    void keys(SettingsForm& d, const std::vector<int>& codes)
    {
        for (int c : codes)
            settingsGridKeyPress(s, d, c);
    }
};

// A title joins the kind's name and the file with " - ", or ends the name with a period when the
// file name is empty; widths are in twips.
TEST(SettingsLayout, TitlesAndColumnWidths)
{
    struct Case {
        SettingsKind kind;
        const char* withFile;
        const char* without;
        int width;
    };
    const Case cases[] = {
        {SettingsKind::Limits, "Upper and Lower limits - Default.CFG", "Upper and Lower limits.", 1285},
        {SettingsKind::Home, "Home Procedure settings - Default.CFG", "Home Procedure settings.", 1045},
        {SettingsKind::Velocity, "Velocity set - Default.CFG", "Velocity set.", 1017},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settingsTitle(c.kind, "Default.CFG"), c.withFile);
        EXPECT_EQ(settingsTitle(c.kind, ""), c.without);
        EXPECT_EQ(settingsColumnWidthTwips(c.kind), c.width);
    }
}

// Grid row r shows robot row r + 3, so robot row 11 appears in grid row 8 and column 0 holds the
// grid row's own number. Limits opens on the first cell (1,1), while Home and Velocity open on
// their last cell. Header texts are compared exactly as the form writes them.
TEST_F(SettingsFixture, LoadingShowsTheTableAndSetsTheCurrentCell)
{
    s.robot.atRow(11).upper = 200;
    SettingsForm limits = open(SettingsKind::Limits);
    EXPECT_EQ(limits.title, "Upper and Lower limits - Default.CFG");
    EXPECT_EQ(limits.grid.columnCount(), 3);
    EXPECT_EQ(limits.grid.cell(0, 1), "Lower Limits");
    EXPECT_EQ(limits.grid.cell(0, 2), "Upper Limits");
    EXPECT_EQ(limits.grid.cell(3, 0), "3");
    EXPECT_EQ(limits.grid.cell(8, 2), "200");
    EXPECT_EQ(limits.grid.cell(1, 1), "10");
    EXPECT_EQ(std::make_pair(limits.grid.currentRow(), limits.grid.currentColumn()), std::make_pair(1, 1));

    SettingsForm home = open(SettingsKind::Home);
    EXPECT_EQ(home.grid.cell(0, 1), "Intermediarie");
    EXPECT_EQ(home.grid.cell(0, 2), "Home position");
    EXPECT_EQ(std::make_pair(home.grid.currentRow(), home.grid.currentColumn()), std::make_pair(8, 2));

    SettingsForm velocity = open(SettingsKind::Velocity);
    EXPECT_EQ(velocity.grid.columnCount(), 6);
    EXPECT_EQ(velocity.grid.cell(0, 3), "Meduim");
    EXPECT_EQ(velocity.grid.cell(0, 5), "Estra Fast");
    EXPECT_EQ(velocity.grid.cell(4, 1), "100");
    EXPECT_EQ(std::make_pair(velocity.grid.currentRow(), velocity.grid.currentColumn()), std::make_pair(8, 5));
}

// Each case clicks a start cell, replaces its text, presses the keys and checks the cell, where
// the cursor ends and how many boxes appeared. Example: "300" then Enter in Limits (1,1) is capped
// to "255" with one box and moves down to (2,1). Enter on row 8 moves to row 1 of the next column,
// or to column 1 after the last one. Velocity keys behave differently: its arrows skip the check,
// Backspace empties the cell and Delete does nothing.
TEST_F(SettingsFixture, KeySequences)
{
    using namespace key;
    struct Case {
        const char* what;
        SettingsKind kind;
        int row, col;
        std::string text; // the start cell's text before the keys
        std::vector<int> codes;
        std::string expect; // the start cell's text after
        int endRow, endCol;
        // Number of capped-value boxes this case must raise.
        int boxes;
    };
    const Case cases[] = {
        {"300 Enter caps", SettingsKind::Limits, 1, 1, "", {51, 48, 48, Enter}, "255", 2, 1, 1},
        {"Enter wraps to the first column", SettingsKind::Limits, 8, 2, "5", {Enter}, "5", 1, 1, 0},
        {"Enter goes to the next column", SettingsKind::Limits, 8, 1, "5", {Enter}, "5", 1, 2, 0},
        {"keypad separator is Enter", SettingsKind::Home, 3, 2, "007", {NumpadSeparator}, "7", 4, 2, 0},
        {"keypad digits", SettingsKind::Home, 2, 1, "", {Numpad0 + 4, Numpad0 + 2}, "42", 2, 1, 0},
        {"empty cell becomes 0", SettingsKind::Home, 2, 1, "", {Enter}, "0", 3, 1, 0},
        {"pasted decimal rounds to even", SettingsKind::Limits, 2, 1, "12.5", {Enter}, "12", 3, 1, 0},
        {"arrow validates then moves", SettingsKind::Limits, 2, 1, "007", {Right}, "7", 2, 2, 0},
        {"arrow stops at the edge", SettingsKind::Limits, 1, 1, "9", {Up, Left}, "9", 1, 1, 0},
        {"Backspace drops the last digit", SettingsKind::Limits, 2, 1, "123", {Backspace}, "12", 2, 1, 0},
        {"Backspace on empty does nothing", SettingsKind::Limits, 2, 1, "", {Backspace}, "", 2, 1, 0},
        {"Delete empties", SettingsKind::Home, 2, 1, "123", {Delete}, "", 2, 1, 0},
        {"not a number counts as 0", SettingsKind::Limits, 2, 1, "1.2.3", {Enter}, "0", 3, 1, 0},
        {"Velocity 300 Enter caps", SettingsKind::Velocity, 1, 5, "", {51, 48, 48, Enter}, "255", 2, 5, 1},
        {"Velocity Enter wraps to column 1", SettingsKind::Velocity, 8, 5, "18", {Enter}, "18", 1, 1, 0},
        {"Velocity arrows do not check", SettingsKind::Velocity, 2, 2, "300", {Right}, "300", 2, 3, 0},
        {"Velocity Backspace empties", SettingsKind::Velocity, 2, 2, "123", {Backspace}, "", 2, 2, 0},
        {"Velocity Delete does nothing", SettingsKind::Velocity, 2, 2, "123", {Delete}, "123", 2, 2, 0},
        {"Velocity keypad digits", SettingsKind::Velocity, 2, 2, "", {Numpad0 + 1, Numpad0 + 8}, "18", 2, 2, 0},
    };
    // The fixture is shared by all cases, so recorded boxes are cleared and a fresh form is opened
    // for each one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompter.boxes.clear();
        SettingsForm d = open(c.kind);
        settingsGridClick(d, c.row, c.col);
        d.grid.setCurrentText(c.text);
        keys(d, c.codes);
        // Only the start cell is compared, even after the cursor has moved; leading zeros go
        // ("007" to "7") and "12.5" rounds to 12.
        EXPECT_EQ(d.grid.cell(c.row, c.col), c.expect);
        EXPECT_EQ(d.grid.currentRow(), c.endRow);
        EXPECT_EQ(d.grid.currentColumn(), c.endCol);
        ASSERT_EQ(static_cast<int>(prompter.boxes.size()), c.boxes);
        for (const auto& b : prompter.boxes) {
            EXPECT_EQ(b.text, kCapped);
            EXPECT_EQ(b.title, "Error!");
            EXPECT_EQ(b.icon, MsgIcon::Exclamation);
        }
        // After every key the selection is the current cell alone.
        EXPECT_EQ(d.grid.selectionBlock(), d.grid.currentText());
    }
}

// Copying (1,1)..(2,2) joins cells with tabs and rows with CR alone, giving each row's lower 10
// and upper 240.
TEST_F(SettingsFixture, CopyAndPasteThroughTheClipboard)
{
    SettingsForm d = open(SettingsKind::Limits);
    settingsGridClick(d, 1, 1);
    settingsGridDragTo(d, 2, 2);
    copySettingsCells(s, d);
    EXPECT_EQ(clipboard.content, "10\t240\r10\t240");

    // Cleaned with the main window's zeroNonNumericChars; a block bigger than the
    // selection fills only the selected cell.
    clipboard.content = "12a\t-5\r1 2\t7";
    settingsGridClick(d, 3, 1);
    pasteSettingsCells(s, d);
    // "12a" reads as "120" because its letter counts as 0.
    EXPECT_EQ(d.grid.cell(3, 1), "120");
    EXPECT_EQ(d.grid.cell(3, 2), "240");
    EXPECT_EQ(d.grid.cell(4, 1), "10");

    // Text with CR LF line ends from another program still reads right.
    clipboard.content = "30\r\n40";
    settingsGridClick(d, 5, 1);
    settingsGridDragTo(d, 6, 1);
    pasteSettingsCells(s, d);
    // The pasted cell reads as 40 with settingsCellNumber, and Enter then leaves the text exactly
    // "40".
    EXPECT_EQ(settingsCellNumber(d.grid.cell(6, 1)), 40);
    settingsGridClick(d, 6, 1);
    keys(d, {key::Enter});
    EXPECT_EQ(d.grid.cell(6, 1), "40");
}

// Equal limits fail just like upper below lower, so grid rows 3 and 5 are both listed, separated
// by spaces and followed by CR and the rule. The form stays open with the cursor on the last cell
// (8,2).
TEST_F(SettingsFixture, LimitsOkListsBadPairsAndStaysOpen)
{
    SettingsForm d = open(SettingsKind::Limits);
    d.grid.setCell(3, 1, "50");
    d.grid.setCell(3, 2, "50");
    d.grid.setCell(5, 1, "200");
    d.grid.setCell(5, 2, "100");
    acceptSettings(s, d);
    ASSERT_EQ(prompter.texts(),
              std::vector<std::string>{"Error on line(s) : 3 5\rUpper limit must be greater than lower limit"});
    EXPECT_EQ(prompter.boxes[0].title, "Error!");
    EXPECT_EQ(prompter.boxes[0].icon, MsgIcon::Exclamation);
    EXPECT_FALSE(d.closed);
    // The grid's values are stored before the pairs are checked.
    EXPECT_EQ(s.robot.atRow(6).lower, 50);
    EXPECT_EQ(s.robot.atRow(8).upper, 100);
    EXPECT_EQ(std::make_pair(d.grid.currentRow(), d.grid.currentColumn()), std::make_pair(8, 2));

    // Cancel then must not leave the bad pairs in force.
    cancelSettings(s, d);
    EXPECT_TRUE(d.closed);
    EXPECT_FALSE(d.accepted);
    // Cancel puts back the tables as they were when the form opened, undoing what the refused OK
    // had stored.
    EXPECT_EQ(s.robot.atRow(6).lower, 10);
    EXPECT_EQ(s.robot.atRow(8).upper, 240);
}

// Capping alone refuses the close. The second box names no line, yet it still appears after the
// cap box, and "12.5" is stored as 12.
TEST_F(SettingsFixture, LimitsOkCapsAboveMaximumThenClosesOnSecondOk)
{
    SettingsForm d = open(SettingsKind::Limits);
    d.grid.setCell(2, 2, "300");
    d.grid.setCell(1, 1, "12.5");
    acceptSettings(s, d);
    EXPECT_EQ(prompter.texts(),
              (std::vector<std::string>{kCapped, "Error on line(s) :\rUpper limit must be greater than lower limit"}));
    EXPECT_FALSE(d.closed);
    EXPECT_EQ(d.grid.cell(2, 2), "255");
    EXPECT_EQ(s.robot.atRow(5).upper, 255);
    EXPECT_EQ(s.robot.atRow(4).lower, 12);

    // The capped grid now passes, so a second OK closes the form with no boxes.
    prompter.boxes.clear();
    acceptSettings(s, d);
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_TRUE(d.closed && d.accepted);
}

// Home has no pair check. The capped 300 is stored as 255, the empty via cell as 0, and the cap
// box still keeps the form open until a second OK.
TEST_F(SettingsFixture, HomeOkStoresCappedAndEmptyCells)
{
    SettingsForm d = open(SettingsKind::Home);
    d.grid.setCell(1, 2, "300");
    d.grid.setCell(2, 1, "");
    d.grid.setCell(3, 2, "10"); // below the limits: accepted here
    acceptSettings(s, d);
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{kCapped});
    EXPECT_FALSE(d.closed);
    EXPECT_EQ(s.robot.atRow(4).home, 255);
    EXPECT_EQ(s.robot.atRow(5).via, 0);
    EXPECT_EQ(s.robot.atRow(6).home, 10);
    acceptSettings(s, d);
    EXPECT_TRUE(d.closed && d.accepted);
}

// Eight CR-separated lines fill grid rows 1..8 of column 2. The loop runs over robot rows, so
// robot row 4 (grid row 1) gets 90 = 86 + 4.
TEST_F(SettingsFixture, HomePasteOfMainGridServoRows)
{
    SettingsForm d = open(SettingsKind::Home);
    clipboard.content = "90\r91\r92\r93\r94\r95\r96\r97";
    settingsGridClick(d, 1, 2);
    settingsGridDragTo(d, 8, 2);
    pasteSettingsCells(s, d);
    acceptSettings(s, d);
    EXPECT_TRUE(d.closed);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
        EXPECT_EQ(s.robot.atRow(r).home, 86 + r);
}

// Each kind gets a 9 and Enter before its cancel, and afterwards all three tables must equal the
// copy taken first.
TEST_F(SettingsFixture, CancelLeavesTablesUnchanged)
{
    const Robot before = s.robot;
    for (SettingsKind kind : {SettingsKind::Limits, SettingsKind::Home, SettingsKind::Velocity}) {
        SettingsForm d = open(kind);
        keys(d, {key::Digit0 + 9, key::Enter});
        cancelSettings(s, d);
        EXPECT_TRUE(d.closed);
        EXPECT_FALSE(d.accepted);
    }
    EXPECT_EQ(test::limitsOf(s.robot), test::limitsOf(before));
    EXPECT_EQ(test::homesOf(s.robot), test::homesOf(before));
    EXPECT_EQ(test::velocitiesOf(s.robot), test::velocitiesOf(before));
}

// With every velocity 0, each of the 8 rows raises a box adopting the default, and one more asks
// for confirmation; these boxes have no icon. Defaults are 20 × (6 − v) per column, so column 1
// gets 100 and column 5 gets 20. The robot is written only by the second OK.
TEST_F(SettingsFixture, VelocityOkFillsDefaultsThenConfirms)
{
    test::setVelocities(s.robot, {0, 0, 0, 0, 0});
    SettingsForm d = open(SettingsKind::Velocity);
    acceptSettings(s, d);
    std::vector<std::string> expected(8, "You should enter a max speed value. Adopted .20 sec/60 deg.");
    expected.push_back("Please click OK again to confirm data");
    EXPECT_EQ(prompter.texts(), expected);
    EXPECT_EQ(prompter.boxes[0].icon, MsgIcon::None);
    EXPECT_FALSE(d.closed);
    EXPECT_EQ(s.robot.atRow(4).velocity[4], 0);
    for (int row = 1; row <= 8; ++row)
        for (int v = 1; v <= 5; ++v)
            EXPECT_EQ(d.grid.cell(row, v), std::to_string(20 * (6 - v)));

    prompter.boxes.clear();
    acceptSettings(s, d);
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_TRUE(d.closed && d.accepted);
    EXPECT_EQ(s.robot.atRow(11).velocity[0], 100);
    EXPECT_EQ(s.robot.atRow(7).velocity[3], 40);
}

// Row 2 has columns 1–4 empty or 0 and a maximum of 18, so the refused OK derives 90, 72, 54, 36
// from it, 18 × (6 − v), with only the confirmation box. Row 3's "00", beside non-zero cells, is
// stored as 0.
TEST_F(SettingsFixture, VelocityOkRules)
{
    SettingsForm d = open(SettingsKind::Velocity);
    for (int v = 1; v <= 4; ++v)
        d.grid.setCell(2, v, v == 2 ? "0" : "");
    d.grid.setCell(2, 5, "18");
    d.grid.setCell(3, 1, "00");
    acceptSettings(s, d);
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{"Please click OK again to confirm data"});
    const char* row2[] = {"90", "72", "54", "36", "18"};
    for (int v = 1; v <= 5; ++v)
        EXPECT_EQ(d.grid.cell(2, v), row2[v - 1]);

    // Typed straight into OK without Enter: not capped. Beyond 16 bits the
    // value is held at the top of the range.
    prompter.boxes.clear();
    settingsGridClick(d, 4, 2);
    d.grid.setCurrentText("");
    // Digits typed without Enter skip the 255 cap, so 300 is stored as it is, and 999999 is held
    // at 32767.
    keys(d, {51, 48, 48});
    d.grid.setCell(5, 3, "999999");
    acceptSettings(s, d);
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_TRUE(d.closed && d.accepted);
    EXPECT_EQ(s.robot.atRow(6).velocity[0], 0);
    EXPECT_EQ(s.robot.atRow(7).velocity[1], 300);
    EXPECT_EQ(s.robot.atRow(8).velocity[2], 32767);
    EXPECT_EQ(s.robot.atRow(5).velocity[0], 90);
}

// After an OK refused for an empty maximum, Cancel leaves robot row 4 with its loaded 100 and 20,
// not the typed 77.
TEST_F(SettingsFixture, VelocityRefusedOkThenCancelKeepsTheTable)
{
    SettingsForm d = open(SettingsKind::Velocity);
    d.grid.setCell(1, 5, "");
    d.grid.setCell(1, 1, "77");
    acceptSettings(s, d);
    EXPECT_FALSE(d.closed);
    cancelSettings(s, d);
    EXPECT_EQ(s.robot.atRow(4).velocity[4], 20);
    EXPECT_EQ(s.robot.atRow(4).velocity[0], 100);
}

// One information box per kind, in the loop's order; line breaks in the texts are CR, and the
// Velocity text uses the degree sign.
TEST_F(SettingsFixture, HelpBoxes)
{
    for (SettingsKind kind : {SettingsKind::Limits, SettingsKind::Home, SettingsKind::Velocity})
        showSettingsHelp(s, open(kind));
    ASSERT_EQ(prompter.boxes.size(), 3u);
    for (const auto& b : prompter.boxes)
        EXPECT_EQ(b.icon, MsgIcon::Information);
    EXPECT_EQ(prompter.boxes[0].title, "Limits Settings Help.");
    EXPECT_EQ(prompter.boxes[1].title, "Home Settings Help.");
    EXPECT_EQ(prompter.boxes[2].title, "Velocity Settings Help.");
    EXPECT_NE(prompter.boxes[1].text.find("these limits.\rHint: put servos"), std::string::npos);
    const std::string& v = prompter.boxes[2].text;
    EXPECT_EQ(v.rfind("The velocity values are used in:\r    The Autotime", 0), 0u);
    EXPECT_NE(v.find("interp option 2.\r\rIt is expected"), std::string::npos);
    EXPECT_NE(v.find(".18 sec/60\u00B0 , you should enter a Maximum Velocity value not less than 18 x 110 / 90."),
              std::string::npos);
}

} // namespace
