/*
 * Drives the sequence grid through an editor started with no configuration, by key presses,
 * clicks, menu actions and the step time box, and checks the cells, cursor, selection and messages
 * that result. A scripted prompter collects message boxes instead of showing them. Row 1 holds the
 * In codes, row 2 dT, row 3 the summed times and rows 4..11 servo positions. Column 0 holds
 * headings and the last column is a spare one that grows the sequence. Cases cover value
 * validation, In-row repair, time sums, column appending, the interpolation menu, clamping to
 * limits and the 500-step cap.
 */
#include <gtest/gtest.h>

#include "app/main_form.h"
#include "app/editor_state.h"
#include "app/editing.h"
#include "support/robot_setup.h"
#include "support/scripted_prompter.h"

using namespace kalvor;

namespace {

// Each test gets a fresh editor. The prompter is a member so it lives as long as the state
// pointing at it.
struct Entry : ::testing::Test {
    EditorState s;
    test::ScriptedPrompter prompter;

    void SetUp() override
    {
        s.prompter = &prompter;
        s.configDir = "/nonexistent/kalvor-test";
        startEditor(s); // no configuration: Off Line is not selected, grid labelled
    }
    // Lays a sequence of n columns with the given In codes and dT texts.
    void sequence(const std::vector<std::string>& in, const std::vector<std::string>& dT = {})
    {
        // Two more than the data columns: the heading column 0 and the spare last column. Data
        // goes into columns 1..n.
        s.grid.setColumnCount(static_cast<int>(in.size()) + 2);
        for (std::size_t k = 0; k < in.size(); ++k) {
            s.grid.setCell(1, k + 1, in[k]);
            s.grid.setCell(2, k + 1, k < dT.size() ? dT[k] : "");
        }
        s.grid.setCurrentRow(1);
        s.grid.setCurrentColumn(1);
    }
    std::vector<std::string> row(int r)
    {
        std::vector<std::string> out;
        // Reads only the data columns, leaving out the headings and the spare column.
        for (int k = 1; k <= s.grid.columnCount() - 2; ++k)
            out.push_back(s.grid.cell(r, k));
        return out;
    }
    // The cursor and a one-cell selection are set first. The final key is what commits the typed
    // text, so validation runs on it.
    void type(int r, int c, const std::string& keys, int finalKey)
    {
        s.grid.setCurrentRow(r);
        s.grid.setCurrentColumn(c);
        s.grid.select(r, c, r, c);
        for (char ch : keys)
            gridKeyPress(s, ch);
        gridKeyPress(s, finalKey);
    }
};

} // namespace

TEST_F(Entry, ValidationCorrectsAndReports)
{
    struct Case {
        int row;
        std::string typed;
        int finalKey;
        std::string cell;
        std::vector<std::string> messages;
    };
    test::setLimits(s.robot, 10, 200);
    // Positions are clamped to 10..200 with a message, and an empty one becomes 10. Leading zeros
    // are dropped. A dT of 40000 becomes 30000 with "Invalid value". An empty row 3 becomes 0
    // silently, an In of 9 becomes 3, and an empty In becomes 0.
    const std::vector<Case> cases = {
        {4, "", key::Enter, "10", {"The minimum value is 10"}},
        {5, "250", key::Enter, "200", {"The maximum value is 200"}},
        {6, "0150", key::Down, "150", {}},
        {2, "007", key::Down, "7", {}},
        {2, "40000", key::Enter, "30000", {"Invalid value"}},
        {3, "", key::Up, "0", {}},
        {1, "9", key::Enter, "3", {}},
        {1, "", key::Enter, "0", {}},
        {1, "2", key::Left, "2", {}},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty cell and no boxes, so a message belongs to that case
        // alone.
        prompter.boxes.clear();
        s.grid.setCell(c.row, 1, "");
        type(c.row, 1, c.typed, c.finalKey);
        EXPECT_EQ(s.grid.cell(c.row, 1), c.cell) << "row " << c.row << " typed " << c.typed;
        EXPECT_EQ(prompter.texts(), c.messages) << "row " << c.row << " typed " << c.typed;
        for (const auto& b : prompter.boxes) {
            EXPECT_EQ(b.title, "Error!");
            EXPECT_EQ(b.icon, MsgIcon::Exclamation);
        }
    }
}

TEST_F(Entry, KeypadDigitsBackspaceAndDelete)
{
    s.grid.setCell(2, 1, "");
    s.grid.setCurrentRow(2);
    s.grid.setCurrentColumn(1);
    s.grid.select(2, 1, 2, 1);
    // Keypad and top-row digits both append. Backspace drops one character, while Delete clears
    // the whole text.
    for (int k : {key::Numpad0 + 4, key::Numpad0 + 5, key::Digit0 + 6})
        gridKeyPress(s, k);
    EXPECT_EQ(s.grid.currentText(), "456");
    gridKeyPress(s, key::Backspace);
    EXPECT_EQ(s.grid.currentText(), "45");
    gridKeyPress(s, key::Delete);
    EXPECT_EQ(s.grid.currentText(), "");
    gridKeyPress(s, key::Backspace); // nothing left to drop
    EXPECT_EQ(s.grid.currentText(), "");
}

TEST_F(Entry, OnLineTypingChangesNothingButEnterStillMovesFocus)
{
    // On Line, editing keys leave the cell as it is, and a stored "0050" is not validated on
    // Enter.
    s.lineMode = LineMode::OnLine;
    s.grid.setCell(2, 1, "5");
    s.grid.setCurrentRow(2);
    s.grid.setCurrentColumn(1);
    s.grid.select(2, 1, 2, 1);
    for (int k : {key::Digit0 + 7, key::Backspace, key::Delete})
        gridKeyPress(s, k);
    EXPECT_EQ(s.grid.currentText(), "5");
    s.grid.setCell(2, 1, "0050");
    gridKeyPress(s, key::Enter);
    EXPECT_EQ(s.grid.currentText(), "0050"); // not validated On Line
    EXPECT_EQ(s.view.focus, FocusTarget::StepTimeBox);
}

TEST_F(Entry, EnterOnDtRowHandsFocusToTheBox)
{
    type(2, 1, "12", key::Enter);
    EXPECT_EQ(s.view.focus, FocusTarget::StepTimeBox);
    EXPECT_EQ(s.grid.currentRow(), 2);
}

TEST_F(Entry, VerifyIntRepairsTheInRow)
{
    // After a 3, the next column becomes 0 and the last column always becomes 0. A 3 in the
    // next-to-last column becomes 2. Empty, unreadable or out-of-range codes such as "7" become 1.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
        {{"3", "3", "1", "2"}, {"3", "0", "1", "0"}},
        {{"1", "3", "1"}, {"1", "2", "0"}},
        {{"2"}, {"0"}},
        {{"3"}, {"0"}},
        {{"", "7", "x", "3", "9"}, {"1", "1", "1", "2", "0"}},
        {{"3", "1", "3", "1", "1"}, {"3", "0", "3", "0", "0"}},
        {{"1", "1", "1", "3", "3"}, {"1", "1", "1", "2", "0"}},
    };
    for (const auto& [in, out] : cases) {
        sequence(in);
        s.grid.setCurrentColumn(1);
        repairInterpolationRow(s);
        EXPECT_EQ(row(1), out);
        EXPECT_EQ(s.grid.currentRow(), 1);
        EXPECT_EQ(s.grid.currentColumn(), 1);
        // No 3 in the last two columns, and the last is always 0.
        const auto r = row(1);
        EXPECT_EQ(r.back(), "0");
        if (r.size() >= 2) {
            EXPECT_NE(r[r.size() - 2], "3");
        }
    }
}

TEST_F(Entry, TimeCalcSumsTheStepTimes)
{
    sequence({"1", "1", "0"}, {"20", "30", "0"});
    s.grid.setCurrentColumn(2);
    recomputeCumulativeTimes(s);
    // dT is in hundredths of a second and row 3 keeps a running sum: 20 then 30 give 0.2 and 0.5.
    // The cursor goes to row 3 but keeps its column.
    EXPECT_EQ(row(3), (std::vector<std::string>{"0.2", "0.5", "0.5"}));
    EXPECT_EQ(s.grid.currentRow(), 3);
    EXPECT_EQ(s.grid.currentColumn(), 2);

    // A text that is not a number, from a paste, counts as 0; halves go to even.
    sequence({"1", "1", "1", "0"}, {"1.2.3", "2.5", "", "3.5"});
    recomputeCumulativeTimes(s);
    // 2.5 hundredths shows as 0.02, half to even. Adding the empty cell keeps 0.02, and adding 3.5
    // reaches 6, shown as 0.06.
    EXPECT_EQ(row(3), (std::vector<std::string>{"0", "0.02", "0.02", "0.06"}));
}

TEST_F(Entry, ClickingTheSpareColumnAppendsACopy)
{
    s.grid.setCell(2, 1, "50");
    s.grid.setCell(3, 1, "0.5");
    s.grid.setCell(6, 1, "99");
    // Column 2 is the spare column of the fresh grid, which has one data column.
    gridClick(s, 6, 2);
    const EditorGrid& g = s.grid;
    EXPECT_EQ(g.columnCount(), 4);
    // The new column copies dT 50 and position 99 and gets In 0. The column before it becomes a
    // move with In 1. The time row shows 1, since 0.5 + 0.5, and a new empty spare column follows.
    EXPECT_EQ(g.cell(0, 2), "2");
    EXPECT_EQ(g.cell(1, 1), "1");
    EXPECT_EQ(g.cell(1, 2), "0");
    EXPECT_EQ(g.cell(2, 2), "50");
    EXPECT_EQ(g.cell(3, 2), "1");
    EXPECT_EQ(g.cell(6, 2), "99");
    for (int r = 0; r < 12; ++r)
        EXPECT_EQ(g.cell(r, 3), "") << r;
    EXPECT_EQ(g.currentRow(), 3);
    EXPECT_EQ(g.currentColumn(), 2);
    EXPECT_EQ(g.selectionStartColumn(), 2);
    EXPECT_EQ(g.selectionEndColumn(), 2);
    EXPECT_EQ(g.selectionStartRow(), 1);
    EXPECT_EQ(g.selectionEndRow(), 11);
    EXPECT_EQ(s.vars.servosAtColumn, 2);
    EXPECT_EQ(s.view.status, "New col inserted at the end of data grid.");
    EXPECT_EQ(s.view.stepTimeText, "50");
}

TEST_F(Entry, RightArrowOntoTheSpareColumnGrowsTheGrid)
{
    // Right from the last data column lands on the spare column, which becomes data and adds a new
    // spare.
    type(5, 1, "", key::Right);
    EXPECT_EQ(s.grid.columnCount(), 4);
    EXPECT_EQ(s.grid.currentColumn(), 2);
}

TEST_F(Entry, InterpolationMenu)
{
    sequence({"1", "1", "1", "0"});
    s.grid.setCurrentColumn(2);
    s.grid.setCurrentRow(5);
    setInterpolationCode(s, 3);
    // Setting 3 makes the following column the move's middle point, with In 0. The cursor row is
    // kept.
    EXPECT_EQ(row(1), (std::vector<std::string>{"1", "3", "0", "0"}));
    EXPECT_EQ(s.grid.currentRow(), 5);
    // Back to a 2: the freed middle column becomes a move again...
    setInterpolationCode(s, 2);
    EXPECT_EQ(row(1), (std::vector<std::string>{"1", "2", "1", "0"}));
    // ...but not when it is the last data column.
    s.grid.setCurrentColumn(3);
    setInterpolationCode(s, 3);
    // Column 3 is the next-to-last data column, so the last column stays 0.
    EXPECT_EQ(row(1), (std::vector<std::string>{"1", "2", "3", "0"}));
    setInterpolationCode(s, 1);
    EXPECT_EQ(row(1), (std::vector<std::string>{"1", "2", "1", "0"}));

    // A 3 on the last data column clears the spare column's In cell.
    s.grid.setCurrentColumn(4);
    setInterpolationCode(s, 3);
    EXPECT_EQ(s.grid.cell(1, 4), "3");
    EXPECT_EQ(s.grid.cell(1, 5), "0");
}

TEST_F(Entry, ActualizeInterpFollowsTheColumnOnLine)
{
    sequence({"1", "3", "0", "2", "0"}, {"10", "20", "", "", ""});
    s.lineMode = LineMode::OnLine;
    struct Case {
        int col;
        std::array<bool, 3> checked, enabled;
        std::string dT;
    };
    // Index 1..3 of the actions are codes 1..3. The column after a 3 and the last column disable
    // all three. The next-to-last column disables only the 3-point move.
    const std::vector<Case> cases = {
        {1, {true, false, false}, {true, true, true}, "10"},
        {2, {false, false, true}, {true, true, true}, "20"},
        {3, {false, false, false}, {false, false, false}, ""},
        {4, {false, true, false}, {true, true, false}, ""}, // next-to-last: no 3-point
        {5, {false, false, false}, {false, false, false}, ""},
    };
    for (const auto& c : cases) {
        s.grid.setCurrentColumn(c.col);
        refreshStepControls(s);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(s.view.interpolationActions[i].checked, c.checked[i - 1]) << c.col << " " << i;
            EXPECT_EQ(s.view.interpolationActions[i].enabled, c.enabled[i - 1]) << c.col << " " << i;
        }
        EXPECT_EQ(s.view.stepTimeText, c.dT);
    }
}

TEST_F(Entry, VerifyDataClampsEveryPosition)
{
    sequence({"1", "0"});
    test::setLimits(s.robot, 10, 200);
    s.grid.setCell(4, 1, "5");
    s.grid.setCell(5, 1, "250");
    s.grid.setCell(6, 2, "");
    s.grid.setCell(7, 2, "1.2.3"); // unreadable text from a paste never survives
    s.grid.setCell(8, 2, "99999");
    s.grid.setCell(9, 2, "150");
    // Empty or unreadable positions become the lower limit 10, and 99999 the upper 200. The cursor
    // ends on row 11.
    clampPositionsToLimits(s);
    EXPECT_EQ(s.grid.cell(4, 1), "10");
    EXPECT_EQ(s.grid.cell(5, 1), "200");
    EXPECT_EQ(s.grid.cell(6, 2), "10");
    EXPECT_EQ(s.grid.cell(7, 2), "10");
    EXPECT_EQ(s.grid.cell(8, 2), "200");
    EXPECT_EQ(s.grid.cell(9, 2), "150");
    EXPECT_EQ(s.grid.currentRow(), 11);
}

TEST_F(Entry, StepTimeBoxTakesDigitsOnly)
{
    sequence({"1", "0"});
    s.grid.setCurrentColumn(1);
    // Only digits are kept, so "1a2.5" gives 125 hundredths, written into the dT row.
    editStepTimeBox(s, "1a2.5");
    EXPECT_EQ(s.grid.cell(2, 1), "125");
    EXPECT_EQ(s.view.stepTimeText, "125");
    EXPECT_EQ(s.grid.currentRow(), 2);
    leaveStepTimeBox(s);
    // Leaving the box sums the times again: 125 hundredths is 1.25 s.
    EXPECT_EQ(s.grid.cell(3, 1), "1.25");
}

TEST_F(Entry, VerifyStringKeepsLengthAndSeparators)
{
    // Every character except digits, '.', tab, CR and LF becomes '0', so the length never changes.
    EXPECT_EQ(zeroNonNumericChars("1a\t-2\r\n3.4.5x"), "10\t02\r\n3.4.50");
    EXPECT_EQ(zeroNonNumericChars(""), "");
}

TEST_F(Entry, GoFirstAndSelectAllOffLine)
{
    sequence({"1", "1", "1", "0"});
    s.grid.setCurrentColumn(3);
    s.grid.select(2, 2, 5, 4);
    // The selection collapses to column 1 but keeps its starting row. Select All then spans rows
    // 1..11 of every data column without moving the cursor.
    goToFirstStep(s);
    EXPECT_EQ(s.grid.currentColumn(), 1);
    EXPECT_EQ(s.grid.selectionStartColumn(), 1);
    EXPECT_EQ(s.grid.selectionEndColumn(), 1);
    EXPECT_EQ(s.grid.selectionStartRow(), 2);
    selectAllSteps(s);
    EXPECT_EQ(s.grid.selectionStartRow(), 1);
    EXPECT_EQ(s.grid.selectionEndRow(), 11);
    EXPECT_EQ(s.grid.selectionEndColumn(), 4);
    EXPECT_EQ(s.grid.currentColumn(), 1);
}

TEST_F(Entry, TheGridStopsGrowingAt500Steps)
{
    // 502 columns are the heading, 500 steps and the spare. Neither a click on the spare nor Right
    // onto it grows the grid, and the cursor stays on step 500.
    s.grid.setColumnCount(502);
    gridClick(s, 5, 501); // the spare column
    EXPECT_EQ(s.grid.columnCount(), 502);
    EXPECT_EQ(s.grid.currentColumn(), 500);
    EXPECT_EQ(s.view.status, kSequenceFull);
    type(5, 500, "", key::Right);
    EXPECT_EQ(s.grid.columnCount(), 502);
    EXPECT_EQ(s.grid.currentColumn(), 500);
}
