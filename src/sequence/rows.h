#pragma once
// The rows of a sequence's grid and how wide it may grow. Row 0 holds the
// labels, rows 1..3 the step's interpolation code, its time and the
// cumulative time, rows 4..11 one servo each.

namespace kalvor {

inline constexpr int kLabelRow = 0;
inline constexpr int kInRow = 1;
inline constexpr int kDtRow = 2;
inline constexpr int kTtRow = 3;
inline constexpr int kFirstServoRow = 4;
inline constexpr int kLastServoRow = 11;
inline constexpr int kGridRows = 12;
// The most steps a sequence holds: the width of the parse buffer, and the
// limit of data files.
inline constexpr int kMaxSteps = 500;

} // namespace kalvor
