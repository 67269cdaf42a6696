#include "app/play_modes.h"

#include <algorithm>

#include "app/editor_state.h"
#include "app/live_moves.h"
#include "app/modes.h"
#include "app/motion_stop.h"
#include "app/playback_commands.h"

namespace kalvor {

namespace {

// With Loop checked, the sequence plays again from its first step: the
// servos glide back there from its last in one move, not step by step.
CommandResult repeatWhileLooping(EditorState& s, CommandResult played)
{
    while (played && s.view.loopAction.checked && s.lastDataCol() > 1) {
        const int from = s.vars.servosAtColumn;
        if (!moveServosBetweenColumns(s, from, 1)) {
            if (s.interrupted() && s.onLine()) {
                reportStop(s, from);
                return commandFailed(s, kStoppedReason);
            }
            // The port failed or the move was refused; the status line says why.
            return commandFailed(s, s.onLine() ? "the move to the first step was refused" : kLineFailedReason);
        }
        played = playStepsFrom(s, 1);
    }
    return played;
}

} // namespace

CommandResult playFromCurrentStep(EditorState& s)
{
    if (!s.onLine())
        return commandFailed(s, kNotOnLineReason);
    const int col = std::clamp(s.grid.currentColumn(), 1, std::max(1, s.lastDataCol()));
    moveServosToColumn(s, col);
    // moveServosToColumn has said why it stopped short, if it did.
    if (s.interrupted())
        return commandFailed(s, kStoppedReason);
    if (!s.onLine())
        return commandFailed(s, kLineFailedReason);
    if (s.vars.servosAtColumn != col || s.servosBetweenSteps)
        return commandFailed(s, "the move to the step was refused");
    return repeatWhileLooping(s, playStepsFrom(s, col));
}

CommandResult playAllSequence(EditorState& s)
{
    return repeatWhileLooping(s, playSequence(s));
}

void toggleLoop(EditorState& s)
{
    s.view.loopAction.checked = !s.view.loopAction.checked;
}

} // namespace kalvor
