#pragma once
// Proposed step times: the shortest time in which every moving servo can
// follow the move's curve at the velocity of the chosen speed class.
namespace kalvor {

struct EditorState;

// Writes the dT of the move that starts at the current column (for a
// 3-point move also the middle column's), recomputes tT and reports.
void proposeStepTimes(EditorState& s);

} // namespace kalvor
