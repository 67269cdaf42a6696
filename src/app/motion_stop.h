#pragma once
// What a stop asked for by the user (Esc, the Stop control) or by a signal
// leaves behind. The sending loops end at a command boundary; the few
// commands already handed to the line drain on their own. Then the servos
// stand where those commands left them, which may be between two steps.
#include <string>

namespace kalvor {

struct EditorState;

// "Stopped at step N."
std::string stoppedAtStepText(int step);

// Ends a stopped motion: servosAtColumn and the grid's current column become
// step (the step whose move was cut short), the selection rows 1..11 of it,
// the status line says where it stopped. Notes whether the servos stand off
// that step's positions, so that the next move starts from where they are.
void reportStop(EditorState& s, int step);

// Where servo row r stands for a move that starts from column startCol: the
// column's value, or after a stop between steps the position the servo was
// last sent to.
int movesStartFrom(const EditorState& s, int row, int startCol);

// The command states of On Line, as the On Line switch leaves them, without
// sending anything: a stop ends the motion, never the mode the user is in.
void keepOnLineState(EditorState& s);

} // namespace kalvor
