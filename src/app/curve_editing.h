#pragma once
// Editing the sequence on its curves: a servo's cell moved as a keyframe
// handle, a step line moved in time, a step's interpolation picked on the
// plot. Each goes through the commands that typing into the grid and the
// step-time box use, so the limits, the codes and the tT row stay as they
// would after typing.
#include <array>
#include <string>

#include "app/main_view.h"

namespace kalvor {

struct EditorState;

enum class LimitHit { None, Lower, Upper };

struct KeyframeValue {
    int value = 0;
    LimitHit limit = LimitHit::None;
};

// A position wanted for servo 0..7, in whole units, held within its limits.
KeyframeValue keyframeValue(const EditorState& s, int servo, double wanted);

// Writes servo's cell of column col as typing it would; the current cell
// moves there.
void setKeyframe(EditorState& s, int col, int servo, int value);

// What the servos stood at when a curve edit began, so that On Line they can
// follow it once, at its end.
struct ServosBefore {
    int col = 0; // the servos' column; 0 when the editor was not On Line
    std::array<std::string, 8> cells;
};
ServosBefore servosBefore(const EditorState& s);
// On Line, the servos go to col as a click on it would take them. When the
// edit changed their own column, they travel from where they stand to its
// new positions first, so nothing jumps.
void followCurveEdit(EditorState& s, int col, const ServosBefore& before);

// A step line dragged in time: col is the line's column (2..last data
// column); it changes the dT of col - 1, and keeps the later steps where
// they are by taking the same time from the dT of col, unless they move with
// it. The dT values are those when the drag began.
struct StepLineDrag {
    int col = 0;
    int before = 0;
    int after = 0;
    bool hasLaterStep = false; // the last line has no step after it to keep
    std::string beforeText, afterText;
};
StepLineDrag beginStepLineDrag(const EditorState& s, int col);
// Moves the line by delta hundredths from where the drag began, held so that
// no dT falls below one hundredth (a dT already shorter is left alone) or
// goes past the longest one typed. Returns the move made. The current cell
// stays where it is: the servos do not move for a time.
int dragStepLine(EditorState& s, const StepLineDrag& d, int delta, bool laterStepsMove);

// Interpolation code 1..3 for the step of column col, as the Interpolation
// menu sets it on the current column, where that menu would allow it. The
// current cell stays where it is.
void setStepInterpolation(EditorState& s, int col, int code);

} // namespace kalvor
