#pragma once
// Proposed step times: the shortest time in which every moving servo can
// follow the move's curve at the velocity of the chosen speed class.
#include "app/command_result.h"

namespace kalvor {

struct EditorState;

// Writes the dT of the move that starts at the current column (for a
// 3-point move also the middle column's), recomputes tT and reports. Fails
// where no time can be proposed: In is 0 or missing, the move has no end
// step, a value is not a number, or the time is too long for a dT.
CommandResult proposeStepTimes(EditorState& s);

} // namespace kalvor
