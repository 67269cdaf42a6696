#pragma once
// Generating the stream of the grid's selection into the editor's output.
#include <string>

#include "motion/seqgen.h"

namespace kalvor {

struct EditorState;

// Parses textData (grid rows 1..11 of consecutive columns) into the session's
// parse buffer and replaces outputStream with the stream of the moves that
// start at block columns 1..ply-1, at the session's baudRate. Throws
// StreamError; outputStream then holds the moves generated before the fault.
// The progress bar follows the moves and ends at 0.
void generateSelectionStream(EditorState& s, const std::string& textData, int ply);

// generateSelectionStream's parse on its own: textData into the session's parse buffer.
// Throws StreamError.
void parseSequenceBlock(EditorState& s, const std::string& textData);

} // namespace kalvor
