#pragma once
// The play buttons: the stream of the whole sequence, or of the one move at
// the current column, generated and sent On Line.
#include <string>

#include "app/command_result.h"

namespace kalvor {

struct EditorState;
class StreamError;

// Both succeed when the stream has crossed the line ("Done."); they fail Off
// Line, when the stream cannot be generated, when the line fails and when a
// stop ends the motion, each saying so on the status line.
CommandResult playSequence(EditorState& s);
CommandResult playOneStep(EditorState& s);
// The stream of columns firstCol .. the last, played On Line with the servos
// standing at firstCol; the end of Play all Sequence.
CommandResult playStepsFrom(EditorState& s, int firstCol);

// The status text for a generation that failed. firstCol is the grid column
// of the block's first column.
std::string playFailureText(const StreamError& e, int firstCol);
// The cause alone, e.g. "3-point move at step 4 is too long".
std::string seqGenFailureReason(const StreamError& e, int firstCol);

} // namespace kalvor
