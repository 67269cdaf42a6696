#pragma once
// Numbers as the grid holds them: cell texts converted where they are used.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvor {

// Nearest integer, halves to the even neighbour (1.5 -> 2, 2.5 -> 2).
double roundHalfEven(double x);

// A cell is read with "0" put in front of its text, so an empty cell is 0 and
// a leading minus sign makes it unreadable. Only digits with at most one "."
// are a number. Returns nothing for any other text.
std::optional<double> readCellNumber(std::string_view text);

// The cell as a 16-bit integer, halves to even; nothing when the text is not a
// number or the value falls outside -32768..32767.
std::optional<std::int16_t> readCellInt16(std::string_view text);

// readCellInt16's two ways, apart for their comparison in tests.
// readPlainCellInt16 reads a text of plain digits, or of at most five
// significant digits and a fraction of at most nine, on its digits alone and
// sets result to exactly what the full reading gives; for any other text it
// returns false and leaves result alone.
bool readPlainCellInt16(std::string_view text, std::optional<std::int16_t>& result);
// The full reading: as a number, then rounded.
std::optional<std::int16_t> readCellInt16Fully(std::string_view text);

// Lenient reading for places that must not stop on a text that is not a
// number (a pasted "1.2.3"): such a cell counts as 0.
double cellNumberOr0(std::string_view text);

// A 16-bit integer that never stops the program: halves to even, and a value
// beyond the range is held at its end.
std::int16_t saturateInt16(double value);
// The cell read leniently as such an integer.
std::int16_t cellIntOr0(std::string_view text);

// "127", "-5", "0".
std::string formatInt(long long value);

// A single-precision value with at most seven significant digits, no trailing
// zeros, no point for whole numbers and a 0 before the point below 1, always
// in plain digits ("0.00005", never "5E-05"). Every text it gives reads back
// with readCellNumber, and that number, kept as a single, is written as the
// same text again. The point is "." whatever the process locale says.
std::string formatSingle(float value);

// Double arithmetic stored as single precision, the way derived values are kept.
inline float toSingle(double x)
{
    return static_cast<float>(x);
}

} // namespace kalvor
