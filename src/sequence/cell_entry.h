#pragma once
// Typing into the grid and the procedures that keep the derived rows right:
// validation of a cell, the In row repair, the step-time box, clamping to the
// limits, the cumulative times and the growth of the grid at its end.
#include <string>
#include <string_view>

#include "sequence/shared_state.h"

namespace kalvor {

struct Session;

// Key codes as the grid reports them.
namespace key {
constexpr int Backspace = 8, Enter = 13, Left = 37, Up = 38, Right = 39, Down = 40;
constexpr int Delete = 46, Digit0 = 48, Digit9 = 57, Numpad0 = 96, Numpad9 = 105;
constexpr int NumpadSeparator = 108, NumpadDecimal = 110;
} // namespace key

inline constexpr const char* kSequenceFull = "The sequence is full: it holds at most 500 steps.";

void validateEntry(Session& s);
void verifyInt(Session& s);
void ActualizeInterp(Session& s);
void VerifyData(Session& s);
void TimeCalc(Session& s);
// The running total of step times after one more dT cell, as TimeCalc sums.
float addStepTime(float sum, std::string_view dT);
void expandGrid(Session& s);
std::string verifyString(const std::string& textData);

// Grid events, in the order the grid delivers them.
void Grid1_KeyDown(Session& s, int keyCode);
void Grid1_KeyUp(Session& s, int keyCode);
void Grid1_MouseDown(Session& s);

// A key press on the grid as the whole grid control handles it: KeyDown, the
// grid's own move of the current cell for the arrow keys, then KeyUp.
void gridKeyPress(Session& s, int keyCode);
// A click on a cell: the current cell and the selection move there, then
// MouseDown. Clicks on the fixed row or column are ignored.
void gridClick(Session& s, int row, int col);
// Dragging with the button held selects the rectangle from the pressed cell
// (the anchor) to the cell under the pointer.
void gridDragTo(Session& s, int anchorRow, int anchorCol, int row, int col);

void mnuInterp_Click(Session& s, int index);
void txtdT_Change(Session& s, const std::string& text);
void txtdT_Enter(Session& s);
void txtdT_LostFocus(Session& s);
void cmdGoFirst_Click(Session& s);
void mnuSelectAll_Click(Session& s);

} // namespace kalvor
