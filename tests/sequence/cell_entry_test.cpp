#include <gtest/gtest.h>

#include "app/main_form.h"
#include "app/session.h"
#include "sequence/cell_entry.h"
#include "support/robot_setup.h"
#include "support/scripted_prompter.h"

using namespace kalvor;

namespace {

struct Entry : ::testing::Test {
    Session s;
    test::ScriptedPrompter prompter;

    void SetUp() override
    {
        s.prompter = &prompter;
        s.configDir = "/nonexistent/kalvor-test";
        Form_Load(s); // no configuration: Off Line is not selected, grid labelled
    }
    // Lays a sequence of n columns with the given In codes and dT texts.
    void sequence(const std::vector<std::string>& in, const std::vector<std::string>& dT = {})
    {
        s.Grid1.setCols(static_cast<int>(in.size()) + 2);
        for (std::size_t k = 0; k < in.size(); ++k) {
            s.Grid1.setCell(1, k + 1, in[k]);
            s.Grid1.setCell(2, k + 1, k < dT.size() ? dT[k] : "");
        }
        s.Grid1.setRow(1);
        s.Grid1.setCol(1);
    }
    std::vector<std::string> row(int r)
    {
        std::vector<std::string> out;
        for (int k = 1; k <= s.Grid1.Cols() - 2; ++k)
            out.push_back(s.Grid1.cell(r, k));
        return out;
    }
    void type(int r, int c, const std::string& keys, int finalKey)
    {
        s.Grid1.setRow(r);
        s.Grid1.setCol(c);
        s.Grid1.select(r, c, r, c);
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
    test::setLimits(s.vars, 10, 200);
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
        prompter.boxes.clear();
        s.Grid1.setCell(c.row, 1, "");
        type(c.row, 1, c.typed, c.finalKey);
        EXPECT_EQ(s.Grid1.cell(c.row, 1), c.cell) << "row " << c.row << " typed " << c.typed;
        EXPECT_EQ(prompter.texts(), c.messages) << "row " << c.row << " typed " << c.typed;
        for (const auto& b : prompter.boxes) {
            EXPECT_EQ(b.title, "Error!");
            EXPECT_EQ(b.icon, MsgIcon::Exclamation);
        }
    }
}

TEST_F(Entry, KeypadDigitsBackspaceAndDelete)
{
    s.Grid1.setCell(2, 1, "");
    s.Grid1.setRow(2);
    s.Grid1.setCol(1);
    s.Grid1.select(2, 1, 2, 1);
    for (int k : {key::Numpad0 + 4, key::Numpad0 + 5, key::Digit0 + 6})
        gridKeyPress(s, k);
    EXPECT_EQ(s.Grid1.Text(), "456");
    gridKeyPress(s, key::Backspace);
    EXPECT_EQ(s.Grid1.Text(), "45");
    gridKeyPress(s, key::Delete);
    EXPECT_EQ(s.Grid1.Text(), "");
    gridKeyPress(s, key::Backspace); // nothing left to drop
    EXPECT_EQ(s.Grid1.Text(), "");
}

TEST_F(Entry, OnLineTypingChangesNothingButEnterStillMovesFocus)
{
    s.view.optOnLine = true;
    s.Grid1.setCell(2, 1, "5");
    s.Grid1.setRow(2);
    s.Grid1.setCol(1);
    s.Grid1.select(2, 1, 2, 1);
    for (int k : {key::Digit0 + 7, key::Backspace, key::Delete})
        gridKeyPress(s, k);
    EXPECT_EQ(s.Grid1.Text(), "5");
    s.Grid1.setCell(2, 1, "0050");
    gridKeyPress(s, key::Enter);
    EXPECT_EQ(s.Grid1.Text(), "0050"); // not validated On Line
    EXPECT_EQ(s.view.focus, FocusTarget::TxtdT);
}

TEST_F(Entry, EnterOnDtRowHandsFocusToTheBox)
{
    type(2, 1, "12", key::Enter);
    EXPECT_EQ(s.view.focus, FocusTarget::TxtdT);
    EXPECT_EQ(s.Grid1.Row(), 2);
}

TEST_F(Entry, VerifyIntRepairsTheInRow)
{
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
        s.Grid1.setCol(1);
        verifyInt(s);
        EXPECT_EQ(row(1), out);
        EXPECT_EQ(s.Grid1.Row(), 1);
        EXPECT_EQ(s.Grid1.Col(), 1);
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
    s.Grid1.setCol(2);
    TimeCalc(s);
    EXPECT_EQ(row(3), (std::vector<std::string>{"0.2", "0.5", "0.5"}));
    EXPECT_EQ(s.Grid1.Row(), 3);
    EXPECT_EQ(s.Grid1.Col(), 2);

    // A text that is not a number, from a paste, counts as 0; halves go to even.
    sequence({"1", "1", "1", "0"}, {"1.2.3", "2.5", "", "3.5"});
    TimeCalc(s);
    EXPECT_EQ(row(3), (std::vector<std::string>{"0", "0.02", "0.02", "0.06"}));
}

TEST_F(Entry, ClickingTheSpareColumnAppendsACopy)
{
    s.Grid1.setCell(2, 1, "50");
    s.Grid1.setCell(3, 1, "0.5");
    s.Grid1.setCell(6, 1, "99");
    gridClick(s, 6, 2);
    const Grid& g = s.Grid1;
    EXPECT_EQ(g.Cols(), 4);
    EXPECT_EQ(g.cell(0, 2), "2");
    EXPECT_EQ(g.cell(1, 1), "1");
    EXPECT_EQ(g.cell(1, 2), "0");
    EXPECT_EQ(g.cell(2, 2), "50");
    EXPECT_EQ(g.cell(3, 2), "1");
    EXPECT_EQ(g.cell(6, 2), "99");
    for (int r = 0; r < 12; ++r)
        EXPECT_EQ(g.cell(r, 3), "") << r;
    EXPECT_EQ(g.Row(), 3);
    EXPECT_EQ(g.Col(), 2);
    EXPECT_EQ(g.SelStartCol(), 2);
    EXPECT_EQ(g.SelEndCol(), 2);
    EXPECT_EQ(g.SelStartRow(), 1);
    EXPECT_EQ(g.SelEndRow(), 11);
    EXPECT_EQ(s.vars.ServoColumn, 2);
    EXPECT_EQ(s.view.status, "New col inserted at the end of data grid.");
    EXPECT_EQ(s.view.txtdT, "50");
}

TEST_F(Entry, RightArrowOntoTheSpareColumnGrowsTheGrid)
{
    type(5, 1, "", key::Right);
    EXPECT_EQ(s.Grid1.Cols(), 4);
    EXPECT_EQ(s.Grid1.Col(), 2);
}

TEST_F(Entry, InterpolationMenu)
{
    sequence({"1", "1", "1", "0"});
    s.Grid1.setCol(2);
    s.Grid1.setRow(5);
    mnuInterp_Click(s, 3);
    EXPECT_EQ(row(1), (std::vector<std::string>{"1", "3", "0", "0"}));
    EXPECT_EQ(s.Grid1.Row(), 5);
    // Back to a 2: the freed middle column becomes a move again...
    mnuInterp_Click(s, 2);
    EXPECT_EQ(row(1), (std::vector<std::string>{"1", "2", "1", "0"}));
    // ...but not when it is the last data column.
    s.Grid1.setCol(3);
    mnuInterp_Click(s, 3);
    EXPECT_EQ(row(1), (std::vector<std::string>{"1", "2", "3", "0"}));
    mnuInterp_Click(s, 1);
    EXPECT_EQ(row(1), (std::vector<std::string>{"1", "2", "1", "0"}));

    // A 3 on the last data column clears the spare column's In cell.
    s.Grid1.setCol(4);
    mnuInterp_Click(s, 3);
    EXPECT_EQ(s.Grid1.cell(1, 4), "3");
    EXPECT_EQ(s.Grid1.cell(1, 5), "0");
}

TEST_F(Entry, ActualizeInterpFollowsTheColumnOnLine)
{
    sequence({"1", "3", "0", "2", "0"}, {"10", "20", "", "", ""});
    s.view.optOnLine = true;
    struct Case {
        int col;
        std::array<bool, 3> checked, enabled;
        std::string dT;
    };
    const std::vector<Case> cases = {
        {1, {true, false, false}, {true, true, true}, "10"},
        {2, {false, false, true}, {true, true, true}, "20"},
        {3, {false, false, false}, {false, false, false}, ""},
        {4, {false, true, false}, {true, true, false}, ""}, // next-to-last: no 3-point
        {5, {false, false, false}, {false, false, false}, ""},
    };
    for (const auto& c : cases) {
        s.Grid1.setCol(c.col);
        ActualizeInterp(s);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(s.view.mnuInterp[i].checked, c.checked[i - 1]) << c.col << " " << i;
            EXPECT_EQ(s.view.mnuInterp[i].enabled, c.enabled[i - 1]) << c.col << " " << i;
        }
        EXPECT_EQ(s.view.txtdT, c.dT);
    }
}

TEST_F(Entry, VerifyDataClampsEveryPosition)
{
    sequence({"1", "0"});
    test::setLimits(s.vars, 10, 200);
    s.Grid1.setCell(4, 1, "5");
    s.Grid1.setCell(5, 1, "250");
    s.Grid1.setCell(6, 2, "");
    s.Grid1.setCell(7, 2, "1.2.3"); // unreadable text from a paste never survives
    s.Grid1.setCell(8, 2, "99999");
    s.Grid1.setCell(9, 2, "150");
    VerifyData(s);
    EXPECT_EQ(s.Grid1.cell(4, 1), "10");
    EXPECT_EQ(s.Grid1.cell(5, 1), "200");
    EXPECT_EQ(s.Grid1.cell(6, 2), "10");
    EXPECT_EQ(s.Grid1.cell(7, 2), "10");
    EXPECT_EQ(s.Grid1.cell(8, 2), "200");
    EXPECT_EQ(s.Grid1.cell(9, 2), "150");
    EXPECT_EQ(s.Grid1.Row(), 11);
}

TEST_F(Entry, StepTimeBoxTakesDigitsOnly)
{
    sequence({"1", "0"});
    s.Grid1.setCol(1);
    txtdT_Change(s, "1a2.5");
    EXPECT_EQ(s.Grid1.cell(2, 1), "125");
    EXPECT_EQ(s.view.txtdT, "125");
    EXPECT_EQ(s.Grid1.Row(), 2);
    txtdT_LostFocus(s);
    EXPECT_EQ(s.Grid1.cell(3, 1), "1.25");
}

TEST_F(Entry, VerifyStringKeepsLengthAndSeparators)
{
    EXPECT_EQ(verifyString("1a\t-2\r\n3.4.5x"), "10\t02\r\n3.4.50");
    EXPECT_EQ(verifyString(""), "");
}

TEST_F(Entry, GoFirstAndSelectAllOffLine)
{
    sequence({"1", "1", "1", "0"});
    s.Grid1.setCol(3);
    s.Grid1.select(2, 2, 5, 4);
    cmdGoFirst_Click(s);
    EXPECT_EQ(s.Grid1.Col(), 1);
    EXPECT_EQ(s.Grid1.SelStartCol(), 1);
    EXPECT_EQ(s.Grid1.SelEndCol(), 1);
    EXPECT_EQ(s.Grid1.SelStartRow(), 2);
    mnuSelectAll_Click(s);
    EXPECT_EQ(s.Grid1.SelStartRow(), 1);
    EXPECT_EQ(s.Grid1.SelEndRow(), 11);
    EXPECT_EQ(s.Grid1.SelEndCol(), 4);
    EXPECT_EQ(s.Grid1.Col(), 1);
}

TEST_F(Entry, TheGridStopsGrowingAt500Steps)
{
    s.Grid1.setCols(502);
    gridClick(s, 5, 501); // the spare column
    EXPECT_EQ(s.Grid1.Cols(), 502);
    EXPECT_EQ(s.Grid1.Col(), 500);
    EXPECT_EQ(s.view.status, kSequenceFull);
    type(5, 500, "", key::Right);
    EXPECT_EQ(s.Grid1.Cols(), 502);
    EXPECT_EQ(s.Grid1.Col(), 500);
}
