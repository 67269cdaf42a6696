#pragma once
// The trajectory model fed from what the editor holds.
#include <string>

namespace kalvor {

struct EditorState;
class Trajectory;

// The block Play all Sequence generates: rows 1..11 of every data column,
// the cells as they stand.
std::string wholeSequenceBlock(const EditorState& s);

// Brings the model up to date with the editor's sequence and robot; false
// when nothing it depends on changed since the last call.
bool updateTrajectory(Trajectory& model, const EditorState& s);

} // namespace kalvor
