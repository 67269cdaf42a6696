#pragma once
// Data files (.KLV): one record line holding the step count, rows 1..11 of
// every data column as a grid text block, and the notes of the window.
#include <optional>
#include <string>
#include <string_view>

namespace kalvor {

// A data file's content as the program holds it (texts in UTF-8).
struct DataRecord {
    int steps = 0;        // number of data columns
    std::string sequence; // 11 lines (CR) of `steps` cells (TAB)
    std::string info;     // the notes, line breaks CR LF
};

// A sequence block of `steps` columns as the grid takes it in: 11 lines of
// `steps` cells, where cells and lines the block does not reach are empty and
// lines after the 11th are ignored (hand-edited files rely on both). Nothing
// for a step count outside 1..500, a line holding more than `steps` cells, or
// a cell that is not a text the grid can hold (digits, ".", LF; the tT row
// also the exponent form "E", "+", "-").
std::optional<std::string> layOutSequenceBlock(int steps, std::string_view block, std::string* error = nullptr);

// Parses and checks the bytes of a whole data file; nothing when they are not
// one complete, usable record. The sequence comes laid out in full (see
// layOutSequenceBlock); bytes after the record's line end are ignored.
std::optional<DataRecord> parseDataRecord(std::string_view bytes, std::string* error = nullptr);
std::optional<DataRecord> readDataRecord(const std::string& path, std::string* error = nullptr);

// The bytes of a data file. Double quotes inside the texts are replaced (see
// record_line.h) and characters Windows-1252 cannot hold become '?', counted
// in *replaced.
std::string formatDataRecord(const DataRecord& record, int* replaced = nullptr);

} // namespace kalvor
