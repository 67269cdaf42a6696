#pragma once
// The sequence grid: a table of text cells with one fixed row and one fixed
// column, a current cell and a selected rectangle that move independently,
// and the selection's text as a grid text block (cells joined by TAB, rows by
// CR). The sequence has no other store: every command works through this.
#include <string>
#include <vector>

namespace kalvor {

class Grid {
public:
    explicit Grid(int rows = 12, int cols = 3);

    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    // Adds empty columns or drops columns at the right end. The current cell
    // and the selection bounds are pulled in onto the new last column.
    void setCols(int cols);

    int Row() const { return row_; }
    int Col() const { return col_; }
    void setRow(int row);
    void setCol(int col);

    // Text of the current cell.
    const std::string& Text() const { return cell(row_, col_); }
    void setText(const std::string& text) { setCell(row_, col_, text); }

    int SelStartRow() const { return selStartRow_; }
    int SelEndRow() const { return selEndRow_; }
    int SelStartCol() const { return selStartCol_; }
    int SelEndCol() const { return selEndCol_; }
    void setSelStartRow(int v) { selStartRow_ = clampRow(v); }
    void setSelEndRow(int v) { selEndRow_ = clampRow(v); }
    void setSelStartCol(int v) { selStartCol_ = clampCol(v); }
    void setSelEndCol(int v) { selEndCol_ = clampCol(v); }
    // Selects rows r1..r2 of columns c1..c2.
    void select(int r1, int c1, int r2, int c2);

    // The selection as a grid text block, and laying a block into it: only
    // selected cells change, block cells beyond the selection are dropped.
    std::string Clip() const;
    void setClip(const std::string& block);

    // Direct cell access for drawing and for code that names a cell.
    const std::string& cell(int row, int col) const;
    void setCell(int row, int col, const std::string& text);

private:
    int clampRow(int r) const;
    int clampCol(int c) const;

    int rows_;
    int cols_;
    int row_ = 0;
    int col_ = 0;
    int selStartRow_ = 0, selEndRow_ = 0, selStartCol_ = 0, selEndCol_ = 0;
    std::vector<std::vector<std::string>> cells_; // [col][row]
};

// Splits a grid text block into rows (CR) and cells (TAB). The empty text is
// one row with one empty cell.
std::vector<std::vector<std::string>> splitGridBlock(const std::string& block);
std::string joinGridBlock(const std::vector<std::vector<std::string>>& rows);

} // namespace kalvor
