/*
 * Stores a table of text cells column by column, with a current cell and a selection kept apart.
 * Writes through setCell and the current-cell setters throw std::out_of_range outside the table,
 * while out-of-range reads return an empty string and the selection setters clamp. The selection's
 * text is read and laid back as TAB/CR blocks, and splitGridBlock and joinGridBlock convert that
 * same format to and from rows of cells.
 */
#include "app/editor_grid.h"

#include <algorithm>
#include <stdexcept>

namespace kalvor {

namespace {
// Returned by reference for reads outside the table, so the reference stays valid.
const std::string kEmpty;
} // namespace

EditorGrid::EditorGrid(int rows, int cols) : rows_(rows), cols_(cols), cells_(cols, std::vector<std::string>(rows)) {}

void EditorGrid::setColumnCount(int cols)
{
    // A count below one becomes one. The resize keeps the existing columns and adds empty ones;
    // for example, a current column 7 with the count cut to 5 moves to column 4.
    if (cols < 1)
        cols = 1;
    cols_ = cols;
    cells_.resize(cols, std::vector<std::string>(rows_));
    const int last = cols_ - 1;
    col_ = std::min(col_, last);
    selStartCol_ = std::min(selStartCol_, last);
    selEndCol_ = std::min(selEndCol_, last);
}

int EditorGrid::clampRow(int r) const
{
    return std::clamp(r, 0, rows_ - 1);
}
int EditorGrid::clampCol(int c) const
{
    return std::clamp(c, 0, cols_ - 1);
}

void EditorGrid::setCurrentRow(int row)
{
    if (row < 0 || row >= rows_)
        throw std::out_of_range("grid row out of range");
    row_ = row;
}

void EditorGrid::setCurrentColumn(int col)
{
    if (col < 0 || col >= cols_)
        throw std::out_of_range("grid column out of range");
    col_ = col;
}

void EditorGrid::select(int r1, int c1, int r2, int c2)
{
    setSelectionStartRow(r1);
    setSelectionEndRow(r2);
    setSelectionStartColumn(c1);
    setSelectionEndColumn(c2);
}

const std::string& EditorGrid::cell(int row, int col) const
{
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_)
        return kEmpty;
    return cells_[col][row];
}

void EditorGrid::setCell(int row, int col, const std::string& text)
{
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_)
        throw std::out_of_range("grid cell out of range");
    cells_[col][row] = text;
}

std::string EditorGrid::selectionBlock() const
{
    // The bounds are ordered first, so a selection dragged up or left reads the same. A 2×2
    // selection a b / c d gives a TAB b CR c TAB d.
    const int r1 = std::min(selStartRow_, selEndRow_), r2 = std::max(selStartRow_, selEndRow_);
    const int c1 = std::min(selStartCol_, selEndCol_), c2 = std::max(selStartCol_, selEndCol_);
    std::string out;
    for (int r = r1; r <= r2; ++r) {
        if (r > r1)
            out += '\r';
        for (int c = c1; c <= c2; ++c) {
            if (c > c1)
                out += '\t';
            out += cells_[c][r];
        }
    }
    return out;
}

void EditorGrid::setSelectionBlock(const std::string& block)
{
    const int r1 = std::min(selStartRow_, selEndRow_), r2 = std::max(selStartRow_, selEndRow_);
    const int c1 = std::min(selStartCol_, selEndCol_), c2 = std::max(selStartCol_, selEndCol_);
    int r = r1;
    int c = c1;
    std::string cellText;
    // put writes only inside the selection: extra cells on a row are dropped, and a short block
    // leaves the remaining cells as they were. For example, x TAB y TAB z on a 2×2 selection puts
    // x and y in the first row, drops z and leaves the second row untouched.
    auto put = [&] {
        if (r <= r2 && c <= c2)
            cells_[c][r] = cellText;
        cellText.clear();
    };
    for (char ch : block) {
        if (ch == '\t') {
            put();
            ++c;
        } else if (ch == '\r') {
            put();
            ++r;
            c = c1;
            if (r > r2)
                break;
        } else {
            cellText += ch;
        }
    }
    // The last cell has no separator after it, so it is written here. An empty block therefore
    // writes an empty text into the top-left selected cell.
    if (r <= r2)
        put();
}

std::vector<std::vector<std::string>> splitGridBlock(const std::string& block)
{
    // Starts with one row of one cell, so every block yields at least one cell, and an LF stays as
    // cell text. For example, a TAB b CR c gives [[a, b], [c]].
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    for (char ch : block) {
        if (ch == '\t')
            rows.back().emplace_back();
        else if (ch == '\r')
            rows.emplace_back(1);
        else
            rows.back().back() += ch;
    }
    return rows;
}

// This is the inverse of splitGridBlock for rows that each have at least one cell and no TAB or CR
// inside any cell.
std::string joinGridBlock(const std::vector<std::vector<std::string>>& rows)
{
    std::string out;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r)
            out += '\r';
        for (size_t c = 0; c < rows[r].size(); ++c) {
            if (c)
                out += '\t';
            out += rows[r][c];
        }
    }
    return out;
}

} // namespace kalvor
