#include "sequence/step_numbers.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "sequence/numbers.h"

namespace kalvor {

namespace {

// Reads a grid text block cell by cell, as parseGridBlock describes, and
// hands each cell to take(k, r, value, text), with no value for a cell that
// is not a 16-bit number; take returns false to end the reading. One reading
// for the parse and for the check made when a file opens, so the two never
// disagree on a cell.
template <class Take> void readGridBlock(const std::string& textData, Take take)
{
    // The block ends as if with a CR, so that its last row is closed like the
    // others; a block that already ends with CR thus yields one empty row.
    const char* const text = textData.data();
    const std::size_t length = textData.size();
    auto endsCell = [&](std::size_t i) { return i == length || text[i] == '\t' || text[i] == '\r'; };

    int r = 1;
    int k = 1;
    std::size_t pos = 0;
    while (pos <= length) {
        // Nearly every cell is a few plain digits: they are read while the
        // cell's end is looked for. Nine digits cannot overflow; anything
        // else goes through the full cell reading.
        std::uint32_t whole = 0;
        std::size_t end = pos;
        for (; end < length && text[end] >= '0' && text[end] <= '9'; ++end)
            whole = whole * 10 + static_cast<std::uint32_t>(text[end] - '0');
        const bool plain = endsCell(end) && end - pos <= 9;
        while (!endsCell(end))
            ++end;
        const std::string_view cell(text + pos, end - pos);
        std::optional<std::int16_t> value;
        if (plain)
            value = whole <= 32767 ? std::optional<std::int16_t>(static_cast<std::int16_t>(whole)) : std::nullopt;
        else
            value = readCellInt16(cell);
        if (!take(k, r, value, cell))
            return;
        if (end < length && text[end] == '\t') {
            ++k;
        } else {
            ++r;
            k = 1;
            if (r == 12)
                return;
        }
        pos = end + 1;
    }
}

} // namespace

void parseGridBlock(const std::string& textData, StepNumbers& buffer)
{
    readGridBlock(textData, [&](int k, int r, std::optional<std::int16_t> value, std::string_view cell) {
        if (k > StepNumbers::kColumns)
            throw GridBlockError(GridBlockError::Kind::Index, k, r, "too many cells in a row");
        if (!value)
            throw GridBlockError(GridBlockError::Kind::Conversion, k, r, "cell is not a 16-bit number",
                                 std::string(cell));
        buffer(k, r) = *value;
        return true;
    });
}

std::vector<GridBlockError> cellsNotNumbers(const std::string& textData)
{
    std::vector<GridBlockError> found;
    readGridBlock(textData, [&](int k, int r, std::optional<std::int16_t> value, std::string_view cell) {
        if (k > StepNumbers::kColumns)
            return false;
        if (!value)
            found.emplace_back(GridBlockError::Kind::Conversion, k, r, "cell is not a 16-bit number",
                               std::string(cell));
        return true;
    });
    return found;
}

std::string notANumberText(const GridBlockError& e)
{
    return "step " + std::to_string(e.col) + " has a value that is not a number: " + badSequenceCell(e);
}

std::string badSequenceCell(const GridBlockError& e)
{
    constexpr std::size_t kShown = 20;
    std::string shown;
    for (std::size_t i = 0; i < e.text.size() && i < kShown; ++i) {
        const auto c = static_cast<unsigned char>(e.text[i]);
        if (c == '\n') {
            shown += "\\n";
        } else if (c < 0x20 || c == 0x7f) {
            const char hex[] = "0123456789abcdef";
            shown += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        } else {
            shown += static_cast<char>(c);
        }
    }
    std::string out = "\"" + shown + "\"";
    if (e.text.size() > kShown)
        out = "\"" + shown + "...\" (" + std::to_string(e.text.size()) + " characters)";
    const std::string row = e.row == 1 ? "In"
        : e.row == 2                   ? "dT"
        : e.row == 3                   ? "tT"
                                       : "servo " + std::to_string(e.row - 3);
    return out + " in row " + std::to_string(e.row) + " (" + row + ")";
}

} // namespace kalvor
