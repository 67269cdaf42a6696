#pragma once
// Generating the stream of the grid's selection into the editor's output.
#include <string>

#include "motion/stream_generator.h"
#include "sequence/step_numbers.h"

namespace kalvor {

struct EditorState;

// Parses textData (grid rows 1..11 of consecutive columns) and replaces
// outputStream with the stream of the moves that start at block columns
// 1..ply-1, at the session's baudRate. Returns the block's numbers, from
// which the stream's moves can be planned again. Throws StreamError;
// outputStream then holds the moves generated before the fault. The progress
// bar follows the moves and ends at 0.
StepNumbers generateSelectionStream(EditorState& s, const std::string& textData, int ply);

// generateSelectionStream's parse on its own: the numbers of textData, cell
// (k, r) of the block at (k, r). Throws StreamError.
StepNumbers parseSequenceBlock(const std::string& textData);

} // namespace kalvor
