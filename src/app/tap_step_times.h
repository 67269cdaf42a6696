#pragma once
// Tools > Tap Step Times: the sound plays from the current step, each tap
// (the space bar) ends a step there, and the dT row takes the intervals.
// The window delivers the taps; this is the part without widgets.
#include <vector>

#include "app/command_result.h"

namespace kalvor {

struct EditorState;

struct TapSession {
    int firstCol = 0;        // the step the tapping started at
    double startSound = 0;   // the second of the sound it started from
    std::vector<double> taps; // the sound's second at each tap
    bool running = false;
};

// The sound's second at which the line reaches column `col` in Play all
// Sequence (the offset taken off): where a play from that step starts.
double soundSecondOfColumn(const EditorState& s, int col);

// Starts the sound from the current step. Fails without a sound, or when it
// cannot play (the status says why).
CommandResult startTapping(EditorState& s, TapSession& t);
// A tap: the step under way ends where the sound is now.
void tapStep(EditorState& s, TapSession& t);
// Esc or the end of the sound: stops the sound and writes the dT of each
// tapped step (the time of the move that starts at it), from the step the
// tapping started at on, appending steps where the taps run past the last
// one. Without a tap nothing changes.
CommandResult finishTapping(EditorState& s, TapSession& t);

} // namespace kalvor
