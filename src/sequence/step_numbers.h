#pragma once
// The integer buffer that grid text blocks are parsed into, and the parser.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kalvor {

// 16-bit integers indexed (column 0..500, row 0..11), all 0 at first. A parse
// writes only the cells its block reaches; the rest keep their values.
class StepNumbers {
public:
    static constexpr int kColumns = 500;
    static constexpr int kRows = 11;

    std::int16_t& operator()(int col, int row) { return data_.at(index(col, row)); }
    std::int16_t operator()(int col, int row) const { return data_.at(index(col, row)); }
    void clear() { data_.fill(0); }

private:
    static std::size_t index(int col, int row)
    {
        if (col < 0 || col > kColumns || row < 0 || row > kRows)
            throw std::out_of_range("StepNumbers index out of range");
        return static_cast<std::size_t>(col) * (kRows + 1) + row;
    }
    std::array<std::int16_t, (kColumns + 1) * (kRows + 1)> data_{};
};

// Why a parse stopped early. The cells stored before the failure stay.
class GridBlockError : public std::runtime_error {
public:
    enum class Kind { Conversion, Index };
    GridBlockError(Kind errorKind, int errorCol, int errorRow, const std::string& what, std::string cellText = {})
        : std::runtime_error(what), kind(errorKind), col(errorCol), row(errorRow), text(std::move(cellText))
    {}
    Kind kind;
    int col;
    int row;
    std::string text; // the cell that is not a number
};

// Where a sequence block's cell that is not a number stands and what it
// holds, for a person to find it: "\"1..2\" in row 5 (servo 2)". Long texts
// are cut, control characters shown escaped.
std::string badSequenceCell(const GridBlockError& e);

// Parses a grid text block: cell (k, r) of the block, counted from 1 at its
// top-left corner, lands in buffer(k, r). At most 11 rows are read. Throws
// GridBlockError for a cell that is not a 16-bit number or a 501st cell.
void parseGridBlock(const std::string& textData, StepNumbers& buffer);

// Every cell of a block that parseGridBlock refuses as not a 16-bit number,
// in the order the parse meets them (row by row), so the first is the one a
// command that parses the block names. Cells past the 500th of a row are not
// looked at.
std::vector<GridBlockError> cellsNotNumbers(const std::string& textData);

// How the commands name such a cell: "step 2 has a value that is not a
// number: \"1..2\" in row 2 (dT)".
std::string notANumberText(const GridBlockError& e);

} // namespace kalvor
