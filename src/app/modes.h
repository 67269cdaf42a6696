#pragma once
// The On Line and Off Line switches. Selecting a mode in code runs its switch
// at once, as the user's click on the option button would.
//
// Selecting the mode that is already selected: On Line does nothing more (the
// servos already follow the grid); Off Line sets the command states again but
// does not home a second time, since the servos already rest at home and a
// second homing would first throw them to the positions of servosAtColumn.
namespace kalvor {

struct EditorState;

void goOnLine(EditorState& s);
void goOffLine(EditorState& s);

} // namespace kalvor
