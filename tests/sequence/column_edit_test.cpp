/*
 * Tests the editor's column commands: copy, paste, insert, delete, cut and backspace. The fixture
 * builds a grid with labels in column 0, steps 1 to n, and one empty spare column after them. Each
 * test builds a sequence with steps, sets the current cell and selection, and calls one command on
 * the EditorState. It then checks the row-5 values of each step, the status text and the
 * clipboard. Through expectTidy it also checks that the spare column stays empty, the steps stay
 * numbered and the last step still carries "0" in row 1.
 */
#include <gtest/gtest.h>

#include "app/main_form.h"
#include "app/editor_state.h"
#include "app/editing.h"
#include "app/clipboard_columns.h"
#include "support/scripted_prompter.h"

using namespace kalvor;

namespace {

// A sequence whose cells name their column: row r of step k reads "k" in the
// servo rows, so moved columns are easy to follow.
struct Columns : ::testing::Test {
    EditorState s;
    test::ScriptedPrompter prompter;
    test::MemoryClipboard clip;

    void SetUp() override
    {
        // Commands reach the prompter and clipboard through these pointers, so prompts and copied
        // text land in the test objects.
        s.prompter = &prompter;
        s.clipboard = &clip;
        s.configDir = "/nonexistent";
        startEditor(s);
    }
    void steps(int n)
    {
        EditorGrid& g = s.grid;
        // Shrinking first drops the columns beyond 1 left by an earlier call, which matters in the
        // table-driven tests that call steps once per case.
        g.setColumnCount(2); // start from clean columns
        g.setColumnCount(n + 2);
        for (int k = 1; k <= n; ++k) {
            g.setCell(0, k, std::to_string(k));
            // Only the last step gets "0" in row 1, and expectTidy checks that this mark still
            // sits on the last step after each command.
            g.setCell(1, k, k == n ? "0" : "1");
            g.setCell(2, k, "10");
            // Rows 4 to 11 hold 100+k, so step 3 reads "103" and servoRow shows which original
            // step now stands at each position.
            for (int r = 4; r <= 11; ++r)
                g.setCell(r, k, std::to_string(100 + k));
        }
        g.setCurrentRow(1);
        g.setCurrentColumn(1);
        g.select(1, 1, 11, 1);
    }
    std::vector<std::string> servoRow()
    {
        std::vector<std::string> out;
        // columnCount() - 2 is the step count, which leaves out the label column and the spare
        // column.
        for (int k = 1; k <= s.grid.columnCount() - 2; ++k)
            out.push_back(s.grid.cell(5, k));
        return out;
    }
    void expectTidy()
    {
        const EditorGrid& g = s.grid;
        for (int r = 0; r < g.rowCount(); ++r)
            EXPECT_EQ(g.cell(r, g.columnCount() - 1), "") << "spare column row " << r;
        for (int k = 1; k <= g.columnCount() - 2; ++k)
            EXPECT_EQ(g.cell(0, k), std::to_string(k));
        EXPECT_EQ(g.cell(1, g.columnCount() - 2), "0");
    }
    using V = std::vector<std::string>;
};

} // namespace

TEST_F(Columns, CopyPullsBackFromTheSpareAndWidensOnLine)
{
    steps(3);
    s.grid.select(2, 2, 3, 4); // ends on the spare column
    copyCells(s);
    // Column 4 is left out of the copy, so the block has two columns: row 2 gives "10\t10" and the
    // unset row 3 gives two empty cells.
    EXPECT_EQ(clip.content, "10\t10\r\t");
    EXPECT_EQ(s.view.status, "Data copied to clipboard.");
    // In on-line mode a partial selection is widened: 10 CRs mean 11 lines, and 22 tabs mean two
    // per line, so three columns.
    s.lineMode = LineMode::OnLine;
    s.grid.select(2, 1, 3, 3);
    copyCells(s);
    EXPECT_EQ(std::count(clip.content.begin(), clip.content.end(), '\r'), 10);
    EXPECT_EQ(std::count(clip.content.begin(), clip.content.end(), '\t'), 22);
}

TEST_F(Columns, PasteOverwritingCleansAndStaysInTheSelection)
{
    steps(3);
    clip.content = "1a\t2\t3\r4\t5\t6\r7\t8\t9";
    s.grid.select(4, 1, 4, 1);
    // A one-cell selection takes only the block's first cell: "1a" is stored as "10" and the
    // neighbour (4,2) keeps "102".
    pasteOverwriting(s);
    EXPECT_EQ(s.grid.cell(4, 1), "10");
    EXPECT_EQ(s.grid.cell(4, 2), "102");
    s.grid.select(4, 1, 8, 3);
    pasteOverwriting(s);
    // With a 5-by-3 selection the 3-by-3 block fills rows 4 to 6, and row 7 keeps its step value
    // 101.
    EXPECT_EQ(s.grid.cell(6, 3), "9");
    EXPECT_EQ(s.grid.cell(7, 1), "101");
    EXPECT_EQ(s.view.status, "Data inserted from Clipboard over selected area.");
}

TEST_F(Columns, PasteInserting)
{
    steps(5);
    std::string block;
    for (int r = 1; r <= 11; ++r)
        block += std::string(r == 1 ? "1\t1" : "7\t8") + (r < 11 ? "\r" : "");
    clip.content = block;
    s.grid.setCurrentColumn(3);
    pasteInserting(s);
    // Two columns inserted before step 3 give 7 steps, which makes 9 columns with the labels and
    // the spare; the old steps 3 to 5 follow the pasted 7 and 8.
    EXPECT_EQ(s.grid.columnCount(), 9);
    EXPECT_EQ(servoRow(), (V{"101", "102", "7", "8", "103", "104", "105"}));
    EXPECT_EQ(s.vars.servosAtColumn, 4);
    EXPECT_EQ(s.grid.selectionStartColumn(), 4);
    EXPECT_EQ(s.grid.currentRow(), 1);
    EXPECT_EQ(s.view.status, "New cols number 3 to 4 inserted");
    expectTidy();

    // Two lines land in In and dT; the rest keeps what stood there before.
    clip.content = "2\r55";
    s.grid.setCurrentColumn(1);
    pasteInserting(s);
    EXPECT_EQ(s.grid.cell(2, 1), "55");
    // Row 5 of the new column 1 reads 101, the value that the step at column 1 held there before
    // the paste.
    EXPECT_EQ(s.grid.cell(5, 1), "101");
    expectTidy();

    clip.content = "";
    const int cols = s.grid.columnCount();
    // An empty clipboard is refused before any column is added, so the count stays as it was.
    pasteInserting(s);
    EXPECT_EQ(s.view.status, "Error! ClipBoard was empy");
    EXPECT_EQ(s.grid.columnCount(), cols);
}

TEST_F(Columns, InsertColumnKeepsTheClipboard)
{
    steps(3);
    clip.content = "kept";
    s.grid.setCurrentColumn(2);
    insertColumn(s);
    // The current step 2 is duplicated: its copy "102" sits beside it and 103 moves on to step 4.
    EXPECT_EQ(servoRow(), (V{"101", "102", "102", "103"}));
    EXPECT_EQ(s.vars.servosAtColumn, 3);
    EXPECT_EQ(s.view.status, "New col number 2 inserted");
    EXPECT_EQ(clip.content, "kept");
    expectTidy();
}

TEST_F(Columns, DeleteSelectedColumns)
{
    struct Case {
        int steps, s, e;
        V servo;
        std::string status;
        int servoColumn;
    };
    // Each case gives the step count, the first and last selected column, the expected row-5
    // values, the status and servosAtColumn. Deleting every step keeps step 1, a selection that
    // reaches the spare column deletes to the end, and a one-step sequence refuses the delete.
    const std::vector<Case> cases = {
        {6, 3, 4, {"101", "102", "105", "106"}, "Old cols from 3 to 4 deleted.", 3},
        {5, 1, 2, {"103", "104", "105"}, "Old cols from 1 to 2 deleted.", 1},
        {5, 1, 5, {"101"}, "Old cols from 2 to the end deleted.", 1},
        {4, 3, 5, {"101", "102"}, "Old cols from 3 to the end deleted.", 1}, // into the spare column
        {1, 1, 1, {"101"}, "Error. Could not delete col.", 1},
    };
    for (const auto& c : cases) {
        steps(c.steps);
        s.grid.select(1, c.s, 11, c.e);
        deleteSelectedColumns(s);
        EXPECT_EQ(servoRow(), c.servo) << c.status;
        EXPECT_EQ(s.view.status, c.status);
        EXPECT_EQ(s.vars.servosAtColumn, c.servoColumn) << c.status;
        expectTidy();
    }
}

TEST_F(Columns, CutPutsTheColumnsOnTheClipboard)
{
    steps(6);
    s.grid.select(4, 3, 4, 4);
    cutColumns(s);
    // Ten CRs mean 11 lines, so the one-row selection is cut as whole columns.
    EXPECT_EQ(std::count(clip.content.begin(), clip.content.end(), '\r'), 10);
    EXPECT_EQ(servoRow(), (V{"101", "102", "105", "106"}));
    EXPECT_EQ(s.view.status, "Data copied to clipboard. Selected cols excluded.");
}

TEST_F(Columns, Backspace)
{
    steps(5);
    s.grid.setCurrentColumn(3);
    s.grid.select(4, 3, 4, 3);
    // Backspace removes the step before the current column: with column 3 current, step 2 ("102")
    // goes and the selection start moves back to 2.
    backspaceColumn(s);
    EXPECT_EQ(servoRow(), (V{"101", "103", "104", "105"}));
    EXPECT_EQ(s.grid.selectionStartColumn(), 2);
    EXPECT_EQ(s.view.status, "Old col 2 excluded.");
    expectTidy();

    s.grid.setCurrentColumn(4); // the last step
    // With step 4 current, "104" goes and the current column follows it back to 3.
    backspaceColumn(s);
    EXPECT_EQ(servoRow(), (V{"101", "103", "105"}));
    EXPECT_EQ(s.grid.currentColumn(), 3);

    s.grid.setCurrentColumn(1);
    backspaceColumn(s);
    EXPECT_EQ(s.view.status, "Cannot exclude col 1.");
    EXPECT_EQ(servoRow().size(), 3u);
}

TEST_F(Columns, CommandsTakeACurrentCellOffTheStepsOntoTheNearestStep)
{
    struct Case {
        const char* name;
        int steps, col;
        void (*command)(EditorState&);
        V servo;
        int colAfter;
    };
    // A current column on the spare acts as the last step, so backspace from column 4 removes step
    // 2 and insert on column 3 copies step 2. On the labels, insert copies step 1, while backspace
    // is refused and leaves column 0.
    const std::vector<Case> cases = {
        {"Bkspace on the spare, one step", 1, 2, backspaceColumn, {"101"}, 1},
        {"Bkspace on the spare", 3, 4, backspaceColumn, {"101", "103"}, 2},
        {"Bkspace on the labels", 3, 0, backspaceColumn, {"101", "102", "103"}, 0}, // refused, as for column 1
        {"Insert on the spare", 2, 3, insertColumn, {"101", "102", "102"}, 3},
        {"Insert on the labels", 2, 0, insertColumn, {"101", "101", "102"}, 2},
    };
    for (const auto& c : cases) {
        steps(c.steps);
        s.grid.setCurrentColumn(c.col);
        s.grid.select(1, 2, 11, 2);
        c.command(s);
        EXPECT_EQ(servoRow(), c.servo) << c.name;
        // Row 1 of the label column must keep "In" whatever the command does.
        EXPECT_EQ(s.grid.cell(1, 0), "In") << c.name;
        EXPECT_EQ(s.grid.currentColumn(), c.colAfter) << c.name;
        expectTidy();
    }
}

TEST_F(Columns, InsertColumnInAFullSequenceIsRefusedAndChangesNothing)
{
    steps(kMaxSteps);
    clip.content = "kept";
    s.grid.setCurrentColumn(7);
    s.grid.select(2, 5, 6, 9);
    insertColumn(s);
    // The refused insert must leave the column count, the clipboard, the selection and the current
    // column exactly as they were set above.
    EXPECT_EQ(s.view.status, kSequenceFull);
    EXPECT_EQ(s.grid.columnCount(), kMaxSteps + 2);
    EXPECT_EQ(clip.content, "kept");
    EXPECT_EQ(s.grid.selectionStartRow(), 2);
    EXPECT_EQ(s.grid.selectionEndRow(), 6);
    EXPECT_EQ(s.grid.selectionStartColumn(), 5);
    EXPECT_EQ(s.grid.selectionEndColumn(), 9);
    EXPECT_EQ(s.grid.currentColumn(), 7);
}
