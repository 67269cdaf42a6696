/*
 * Turns the bytes of a data file into a DataRecord and back. parseDataRecord reads the step count
 * and two quoted texts with RecordReader. layOutSequenceBlock then checks the sequence block cell
 * by cell and pads it to the full grid shape, and only after that are the texts converted from
 * Windows-1252. formatDataRecord replaces double quotes before encoding, so no text can close its
 * quotes early.
 */
#include "storage/data_file.h"

#include <algorithm>

#include "sequence/numbers.h"
#include "sequence/rows.h"
#include "storage/file_io.h"
#include "storage/record_line.h"
#include "storage/windows1252.h"

namespace kalvor {

namespace {

bool setError(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

// An empty cell passes, because the loop finds nothing to refuse.
bool usableCell(std::string_view cell, bool timeRow)
{
    for (char c : cell) {
        const bool ok =
            (c >= '0' && c <= '9') || c == '.' || c == '\n' || (timeRow && (c == 'E' || c == '+' || c == '-'));
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string> layOutSequenceBlock(int steps, std::string_view block, std::string* error)
{
    // A count below 1 would make the padding further down negative, which as a size_t would be
    // huge.
    if (steps < 1 || steps > kMaxSteps) {
        setError(error, "step count " + std::to_string(steps) + " outside 1.." + std::to_string(kMaxSteps));
        return std::nullopt;
    }
    std::string out;
    out.reserve(block.size() + static_cast<std::size_t>(steps) * kGridRows);
    std::size_t pos = 0; // start of the next line; past the end once the block is used up
    // Only the first kGridRows - 1 lines are read; later lines are never looked at.
    for (int line = 1; line <= kGridRows - 1; ++line) {
        // CR only separates lines, so the result ends without one.
        if (line > 1)
            out += '\r';
        // Counts the cells written on this line. A line the block never reached keeps 0, and
        // max(cells, 1) still treats it as one empty cell: with steps 4 that line gets 3 TABs,
        // giving 4 empty cells.
        int cells = 0;
        // Using <= lets a block ending in CR give one more empty line. For "1\r" the second line
        // is empty, and the third skips this branch.
        if (pos <= block.size()) {
            const std::size_t lineEnd = std::min(block.find('\r', pos), block.size());
            const std::string_view text = block.substr(pos, lineEnd - pos);
            pos = lineEnd + 1;
            std::size_t cellStart = 0;
            // Using <= makes an empty line, or one ending in TAB, yield an empty last cell: "1\t"
            // gives "1" and "".
            while (cellStart <= text.size()) {
                const std::size_t cellEnd = std::min(text.find('\t', cellStart), text.size());
                const std::string_view cell = text.substr(cellStart, cellEnd - cellStart);
                // Counting comes before the check, so with steps 3 the line "1\t2\t3\t4" fails at
                // its fourth cell.
                if (++cells > steps) {
                    setError(error,
                             "line " + std::to_string(line) + " holds more than " + std::to_string(steps) + " cells");
                    return std::nullopt;
                }
                if (!usableCell(cell, line == 3)) {
                    setError(error,
                             "cell " + std::to_string(cells) + " of line " + std::to_string(line) + " is not a number");
                    return std::nullopt;
                }
                if (cells > 1)
                    out += '\t';
                out += cell;
                cellStart = cellEnd + 1;
            }
        }
        // Cells the block does not reach are empty.
        out.append(static_cast<std::size_t>(steps - std::max(cells, 1)), '\t');
    }
    return out;
}

std::optional<DataRecord> parseDataRecord(std::string_view bytes, std::string* error)
{
    RecordReader reader(bytes);
    DataRecord record;
    std::string sequence;
    std::string info;
    // The items must come in this order, and the first failure leaves its reason in the reader.
    if (!reader.number(record.steps) || !reader.text(sequence, false) || !reader.text(info, true) || !reader.end()) {
        setError(error, reader.error());
        return std::nullopt;
    }
    // The step count from the file bounds each line, so a count smaller than the widest line
    // refuses the file.
    const auto laidOut = layOutSequenceBlock(record.steps, sequence, error);
    if (!laidOut)
        return std::nullopt;
    // The checked characters are ASCII, which Windows-1252 encodes the same, so checking the raw
    // bytes suffices.
    record.sequence = fromWindows1252(*laidOut);
    record.info = fromWindows1252(info);
    return record;
}

std::optional<DataRecord> readDataRecord(const std::string& path, std::string* error)
{
    std::string bytes;
    if (!readWholeFile(path, bytes, error))
        return std::nullopt;
    return parseDataRecord(bytes, error);
}

std::string formatDataRecord(const DataRecord& record, int* replaced)
{
    int lostSequence = 0;
    int lostInfo = 0;
    std::string out = formatInt(record.steps);
    out += ",\"";
    out += toWindows1252(replaceQuotes(record.sequence), &lostSequence);
    out += "\",\"";
    out += toWindows1252(replaceQuotes(record.info), &lostInfo);
    out += '"';
    out += kRecordEnd;
    if (replaced)
        *replaced = lostSequence + lostInfo;
    return out;
}

} // namespace kalvor
