#pragma once
// Moving the servos while editing: the position bars, column moves, homing.
#include <string>

namespace kalvor {

struct Session;

// On Line, brings the servos column by column from ServoColumn to destinatioN.
void currentColAtualize(Session& s, int destinatioN);
// A timed smooth move from the positions of one column to those of another.
// It rests between the moments the servos' rounded positions change and calls
// s.pump() at least every 10 ms of clock time. A move longer than
// kLongMoveSeconds is made only when the prompter's question is answered OK.
// True when the servos were sent to finalCol; false when nothing was to be
// done, the port failed, the long move was refused or a stop came.
bool MoveNow(Session& s, int startCol, int finalCol);
// Through the intermediary positions to the home positions.
void GoHome(Session& s);
void cmdHome_Click(Session& s);

// Position bars picDrag(k), k = 0..7. Buttons: 1 left, 2 right; for
// MouseMove a mask of the buttons held. X in twips within the bar. Key codes:
// 37 left arrow, 39 right arrow.
// givenByUser: the user clicked or tabbed to the bar, and its hint replaces
// the status text. A focus the program moved there (a disabled button handing
// it on) leaves the status line alone, so the outcome of the last command,
// such as why a play stopped, stays until the user's next command.
void picDrag_GotFocus(Session& s, int k, bool givenByUser = true);
void picDrag_LostFocus(Session& s, int k);
void picDrag_MouseDown(Session& s, int k, int button, double xTwips);
void picDrag_MouseMove(Session& s, int k, int buttons, double xTwips);
void picDrag_KeyDown(Session& s, int k, int keyCode);

// A value held within the limits of servo row r (lower limit tested first).
int clampToLimits(const Session& s, int row, int value);

inline constexpr double kLongMoveSeconds = 60.0;

inline constexpr const char* kBarFocusText =
    "Use arrows / Drag with mouse to move servos. Right button is slower movement.";

} // namespace kalvor
