#pragma once
// The sequence grid: a table of text cells with one fixed row and one fixed
// column, a current cell and a selected rectangle that move independently,
// and the selection's text as a grid text block (cells joined by TAB, rows by
// CR). The sequence has no other store: every command works through this.
#include <string>
#include <vector>

namespace kalvor {

class EditorGrid {
public:
    explicit EditorGrid(int rows = 12, int cols = 3);

    int rowCount() const { return rows_; }
    int columnCount() const { return cols_; }
    // Adds empty columns or drops columns at the right end. The current cell
    // and the selection bounds are pulled in onto the new last column.
    void setColumnCount(int cols);

    int currentRow() const { return row_; }
    int currentColumn() const { return col_; }
    void setCurrentRow(int row);
    void setCurrentColumn(int col);

    // Text of the current cell.
    const std::string& currentText() const { return cell(row_, col_); }
    void setCurrentText(const std::string& text) { setCell(row_, col_, text); }

    int selectionStartRow() const { return selStartRow_; }
    int selectionEndRow() const { return selEndRow_; }
    int selectionStartColumn() const { return selStartCol_; }
    int selectionEndColumn() const { return selEndCol_; }
    void setSelectionStartRow(int v) { selStartRow_ = clampRow(v); }
    void setSelectionEndRow(int v) { selEndRow_ = clampRow(v); }
    void setSelectionStartColumn(int v) { selStartCol_ = clampCol(v); }
    void setSelectionEndColumn(int v) { selEndCol_ = clampCol(v); }
    // Selects rows r1..r2 of columns c1..c2.
    void select(int r1, int c1, int r2, int c2);
    // Selects whole steps: rows 1..11 (In, dT, time and the servos) of
    // columns first..last.
    void selectSteps(int first, int last) { select(1, first, 11, last); }

    // The selection as a grid text block, and laying a block into it: only
    // selected cells change, block cells beyond the selection are dropped.
    std::string selectionBlock() const;
    void setSelectionBlock(const std::string& block);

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
