#pragma once
// The On Line and Off Line switches. Selecting a mode in code runs its switch
// at once, as the user's click on the option button would.
//
// Selecting the mode that is already selected: On Line does nothing more (the
// servos already follow the grid); Off Line sets the command states again but
// does not home a second time, since the servos already rest at home and a
// second homing would first throw them to the positions of servosAtColumn.
#include "app/command_result.h"

namespace kalvor {

struct EditorState;

// Succeeds when the editor is On Line afterwards, also when a stop cut the
// move to the first step short: a stop ends a motion, never the mode.
CommandResult goOnLine(EditorState& s);
// On Line for a robot without a configuration: with no limits, home
// positions or velocities to go by, the servos are sent straight to the
// first step's positions, where a played stream expects them.
CommandResult goOnLineAtFirstStep(EditorState& s);
// Off Line is always reached; a port lost on the way home says so on the
// status line.
CommandResult goOffLine(EditorState& s);

} // namespace kalvor
