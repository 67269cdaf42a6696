#pragma once
// Playing from the grid's current step, and Loop: Play all Sequence again
// and again until a stop.
#include "app/command_result.h"

namespace kalvor {

struct EditorState;

// The servos go to the current column as a click on it takes them, then the
// stream from there to the end plays (and, with Loop checked, Play all
// Sequence follows until a stop).
CommandResult playFromCurrentStep(EditorState& s);
// Play all Sequence; with Loop checked, after the last step the servos go
// back to the first in one move and it plays again, until a stop or a fault.
CommandResult playAllSequence(EditorState& s);
// Tools > Loop: checks or unchecks it.
void toggleLoop(EditorState& s);

} // namespace kalvor
