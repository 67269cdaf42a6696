#pragma once
// Typing into the grid and the procedures that keep the derived rows right:
// validation of a cell, the In row repair, the step-time box, clamping to the
// limits, the cumulative times and the growth of the grid at its end.
#include <array>
#include <string>
#include <string_view>

#include "app/main_view.h"
#include "app/shared_state.h"

namespace kalvor {

struct EditorState;

// Key codes as the grid reports them.
namespace key {
constexpr int Backspace = 8, Enter = 13, Left = 37, Up = 38, Right = 39, Down = 40;
constexpr int Delete = 46, Digit0 = 48, Digit9 = 57, Numpad0 = 96, Numpad9 = 105;
constexpr int NumpadSeparator = 108, NumpadDecimal = 110;
} // namespace key

inline constexpr const char* kSequenceFull = "The sequence is full: it holds at most 500 steps.";

void checkEnteredCell(EditorState& s);
void repairInterpolationRow(EditorState& s);
void refreshStepControls(EditorState& s);
// The Interpolation menu's entries 1..3 as they stand for the step of column
// col (index 0 unused).
std::array<ControlState, 4> interpolationChoices(const EditorState& s, int col);
void clampPositionsToLimits(EditorState& s);
void recomputeCumulativeTimes(EditorState& s);
// The running total of step times after one more dT cell, as recomputeCumulativeTimes sums.
float addStepTime(float sum, std::string_view dT);
void appendStep(EditorState& s);
std::string zeroNonNumericChars(const std::string& textData);

// EditorGrid events, in the order the grid delivers them.
void handleGridKeyDown(EditorState& s, int keyCode);
void handleGridKeyUp(EditorState& s, int keyCode);
void handleGridMouseDown(EditorState& s);

// A key press on the grid as the whole grid control handles it: KeyDown, the
// grid's own move of the current cell for the arrow keys, then KeyUp.
void gridKeyPress(EditorState& s, int keyCode);
// A click on a cell: the current cell and the selection move there, then
// MouseDown. Clicks on the fixed row or column are ignored.
void gridClick(EditorState& s, int row, int col);
// Dragging with the button held selects the rectangle from the pressed cell
// (the anchor) to the cell under the pointer.
void gridDragTo(EditorState& s, int anchorRow, int anchorCol, int row, int col);

void setInterpolationCode(EditorState& s, int index);
void editStepTimeBox(EditorState& s, const std::string& text);
void enterStepTimeBox(EditorState& s);
void leaveStepTimeBox(EditorState& s);
void goToFirstStep(EditorState& s);
void selectAllSteps(EditorState& s);

} // namespace kalvor
