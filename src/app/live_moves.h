#pragma once
// Moving the servos while editing: the position bars, column moves, homing.
#include <string>

namespace kalvor {

struct EditorState;

// On Line, brings the servos column by column from servosAtColumn to targetColumn.
void moveServosToColumn(EditorState& s, int targetColumn);
// A timed smooth move from the positions of one column to those of another.
// It rests between the moments the servos' rounded positions change and calls
// s.pump() at least every 10 ms of clock time. A move longer than
// kLongMoveSeconds is made only when the prompter's question is answered OK.
// True when the servos were sent to finalCol; false when nothing was to be
// done, the port failed, the long move was refused or a stop came.
bool moveServosBetweenColumns(EditorState& s, int startCol, int finalCol);
// Through the intermediary positions to the home positions.
void homeServos(EditorState& s);
void homeServosAndFocusGrid(EditorState& s);

// Position bars k = 0..7. Buttons: 1 left, 2 right; for
// MouseMove a mask of the buttons held. X in twips within the bar. Key codes:
// 37 left arrow, 39 right arrow.
// givenByUser: the user clicked or tabbed to the bar, and its hint replaces
// the status text. A focus the program moved there (a disabled button handing
// it on) leaves the status line alone, so the outcome of the last command,
// such as why a play stopped, stays until the user's next command.
void barFocused(EditorState& s, int k, bool givenByUser = true);
void barUnfocused(EditorState& s, int k);
void barPressed(EditorState& s, int k, int button, double xTwips);
void barDragged(EditorState& s, int k, int buttons, double xTwips);
void barArrowKey(EditorState& s, int k, int keyCode);

// A value held within the limits of servo row r (lower limit tested first).
int clampToLimits(const EditorState& s, int row, int value);

inline constexpr double kLongMoveSeconds = 60.0;

inline constexpr const char* kBarFocusText =
    "Use arrows / Drag with mouse to move servos. Right button is slower movement.";

} // namespace kalvor
