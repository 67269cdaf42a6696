#include "sequence/parse_buffer.h"

#include "sequence/numbers.h"

namespace kalvor {

void parseGridBlock(const std::string& textData, StepNumbers& buffer)
{
    // The block gets a CR at its end so that its last row is closed like the
    // others; a block that already ends with CR thus yields one empty row.
    const std::size_t size = textData.size() + 1;
    auto at = [&](std::size_t i) { return i < textData.size() ? textData[i] : '\r'; };

    int r = 1;
    int k = 1;
    std::size_t pos = 0;
    while (pos < size) {
        std::size_t end = pos;
        while (at(end) != '\t' && at(end) != '\r')
            ++end;
        const std::string_view cellText(textData.data() + pos, std::min(end, textData.size()) - pos);
        if (k > StepNumbers::kColumns)
            throw GridBlockError(GridBlockError::Kind::Index, k, r, "too many cells in a row");
        const auto value = readCellInt16(cellText);
        if (!value)
            throw GridBlockError(GridBlockError::Kind::Conversion, k, r, "cell is not a 16-bit number");
        buffer(k, r) = *value;
        if (at(end) == '\t') {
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

} // namespace kalvor
