/*
 * Tests EditorGrid on its own. It covers reading the selection as a block of tabs and CRs, writing
 * a block back into the selection, and how changing the column count moves the current cell and
 * the selection. filled gives each cell the text of its row digits followed by its column digits,
 * so (2,1) reads "21" and any moved or overwritten cell can be told apart.
 */
#include <gtest/gtest.h>

#include "app/editor_grid.h"

using kalvor::EditorGrid;

namespace {

EditorGrid filled(int rows, int cols)
{
    EditorGrid g(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            g.setCell(r, c, std::to_string(r) + std::to_string(c));
    return g;
}

} // namespace

TEST(EditorGrid, ClipReadsTheSelectionRowByRow)
{
    EditorGrid g = filled(12, 4);
    g.select(1, 1, 11, 1);
    const std::string one = g.selectionBlock();
    // A one-column selection of 11 rows gives 11 lines: 10 CRs and no tabs.
    EXPECT_EQ(std::count(one.begin(), one.end(), '\r'), 10);
    EXPECT_EQ(one.find('\t'), std::string::npos);
    g.select(2, 1, 3, 2);
    EXPECT_EQ(g.selectionBlock(), "21\t22\r31\t32");
}

TEST(EditorGrid, AssigningABlockChangesOnlySelectedCells)
{
    struct Case {
        const char* name;
        int r2, c2; // selection 1,1 .. r2,c2
        std::string block;
        std::vector<std::string> expect; // rows 1..3 of columns 1..3, joined
    };
    // The block is trimmed to the selection, and cells it does not reach keep their text. In
    // "ragged rows", "e" is the fourth value of the second line and falls outside the 3-column
    // selection.
    const std::vector<Case> cases = {
        {"2x2 into 3x3", 3, 3, "a\tb\rc\td", {"a", "b", "13", "c", "d", "23", "31", "32", "33"}},
        {"3x3 into 2x2", 2, 2, "a\tb\tx\rc\td\ty\rz\tz\tz", {"a", "b", "13", "c", "d", "23", "31", "32", "33"}},
        {"empty text empties the first cell", 2, 2, "", {"", "12", "13", "21", "22", "23", "31", "32", "33"}},
        {"ragged rows", 3, 3, "a\rb\tc\td\te", {"a", "12", "13", "b", "c", "d", "31", "32", "33"}},
    };
    for (const auto& tc : cases) {
        EditorGrid g = filled(4, 4);
        g.select(1, 1, tc.r2, tc.c2);
        g.setSelectionBlock(tc.block);
        std::vector<std::string> got;
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c)
                got.push_back(g.cell(r, c));
        EXPECT_EQ(got, tc.expect) << tc.name;
    }
}

TEST(EditorGrid, ShrinkingPullsCurrentCellAndSelectionIn)
{
    EditorGrid g(12, 10);
    g.setCurrentRow(4);
    g.setCurrentColumn(8);
    g.select(1, 5, 11, 9);
    // Shrinking to 4 columns moves current column 8 and selection columns 5 to 9 onto the last
    // column, 3, while the rows stay.
    g.setColumnCount(4);
    EXPECT_EQ(g.currentColumn(), 3);
    EXPECT_EQ(g.currentRow(), 4);
    EXPECT_EQ(g.selectionStartColumn(), 3);
    EXPECT_EQ(g.selectionEndColumn(), 3);

    // Growing adds empty columns and moves nothing.
    g.setCell(1, 3, "x");
    g.setColumnCount(6);
    EXPECT_EQ(g.cell(1, 3), "x");
    EXPECT_EQ(g.cell(1, 5), "");
    EXPECT_EQ(g.currentColumn(), 3);
}

TEST(EditorGrid, CurrentCellAndSelectionAreIndependent)
{
    EditorGrid g(12, 5);
    g.select(1, 2, 11, 3);
    g.setCurrentRow(7);
    g.setCurrentColumn(4);
    EXPECT_EQ(g.selectionStartColumn(), 2);
    EXPECT_EQ(g.selectionEndColumn(), 3);
    // Moving the selection start leaves the current cell where it was, just as setting the current
    // cell above left the selection alone.
    g.setSelectionStartColumn(1);
    EXPECT_EQ(g.currentColumn(), 4);
    EXPECT_EQ(g.currentRow(), 7);
}
