#include "app/modes.h"

#include <algorithm>

#include "app/command_result.h"
#include "app/editor_state.h"
#include "app/live_moves.h"
#include "app/motion_stop.h"
#include "app/port_commands.h"
#include "app/editing.h"
#include "sequence/numbers.h"

namespace kalvor {

namespace {

bool portOpen(const EditorState& s)
{
    return s.line && s.line->isOpen();
}

void emptySpareColumn(EditorState& s, int firstRow)
{
    EditorGrid& g = s.grid;
    const int spare = s.spareCol();
    for (int r = firstRow; r <= kLastServoRow; ++r)
        g.setCell(r, spare, "");
}

// A switch that stops part-way must not leave the current cell on the
// scratch column: a digit typed there would append a step, and the column
// commands would take it for a step. The cell goes back where it was, on the
// nearest data column.
void backToDataColumn(EditorState& s, int row, int col)
{
    EditorGrid& g = s.grid;
    g.setCurrentColumn(std::clamp(col, 1, std::max(1, s.lastDataCol())));
    g.setCurrentRow(row);
}

// Without an open port On Line is refused: Off Line is selected instead.
CommandResult refuseWithoutPort(EditorState& s)
{
    // Why the port is not open follows the fixed text: no configuration, the
    // device's error, or else no port is in use (none chosen, or it was lost).
    const std::string why = s.portProblem.empty() ? "no port chosen" : s.portProblem;
    s.setStatus("Error! Comm port not opened. " + why);
    goOffLine(s);
    return commandFailed(s, why);
}

} // namespace

CommandResult goOnLine(EditorState& s)
{
    if (s.onLine())
        return commandSucceeded(s);
    s.lineMode = LineMode::OnLine;
    if (!portOpen(s))
        return refuseWithoutPort(s);
    EditorGrid& g = s.grid;
    if (s.interrupted()) {
        // The homing before this switch (Go to First Col, Play all, New
        // Sequence) was stopped: On Line stays, nothing more is sent.
        keepOnLineState(s);
        reportStop(s, s.vars.servosAtColumn);
        return commandSucceeded(s);
    }
    auto& v = s.view;
    const int startRow = g.currentRow();
    const int startCol = g.currentColumn();
    v.selectAllAction.enabled = false;
    clampPositionsToLimits(s);

    // Home positions, sent at once, from the spare column.
    const int spare = s.spareCol();
    g.setCurrentColumn(spare);
    // After a stop the servos are not at home: they go there in a move of
    // their own instead of one jump.
    const bool glideHome = s.servosBetweenSteps;
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        const int home = clampToLimits(s, r, s.robot.atRow(r).home);
        g.setCurrentRow(r);
        g.setCurrentText(formatInt(home));
        if (glideHome || s.interrupted())
            continue;
        if (!queueCommand(s, r - kFirstServoRow, home)) {
            // The port is gone and Off Line selected; leave the grid as it was.
            emptySpareColumn(s, 0);
            backToDataColumn(s, startRow, startCol);
            return commandFailed(s, kLineFailedReason);
        }
    }
    const bool moved =
        (!glideHome || moveServosBetweenColumns(s, spare, spare)) && moveServosBetweenColumns(s, spare, 1);
    g.setCurrentColumn(spare);
    emptySpareColumn(s, 0);
    if (!s.onLine()) {
        // The port failed during the move.
        backToDataColumn(s, startRow, startCol);
        return commandFailed(s, kLineFailedReason);
    }
    const bool stopped = !moved && s.interrupted();
    if (!moved && !stopped) {
        // The move was refused or stopped: the servos hold their home
        // positions, which is where Off Line leaves them, so no homing.
        backToDataColumn(s, startRow, startCol);
        const std::string why = s.view.status;
        if (!finishSending(s) && !s.onLine())
            return commandFailed(s, kLineFailedReason);
        s.lineMode = LineMode::OffLine;
        goOffLine(s);
        s.setStatus(why);
        return commandFailed(s, "the move to the first step was refused");
    }

    keepOnLineState(s);
    s.setStatus("Online operation enabled.");
    v.focus = FocusTarget::Grid;
    repairInterpolationRow(s);
    recomputeCumulativeTimes(s);
    g.setCurrentRow(1);
    g.setCurrentColumn(1);
    g.setSelectionStartColumn(1);
    g.setSelectionEndColumn(1);
    s.vars.servosAtColumn = 1;
    refreshStepControls(s);
    if (stopped)
        reportStop(s, 1);
    return commandSucceeded(s);
}

CommandResult goOnLineAtFirstStep(EditorState& s)
{
    if (s.onLine())
        return commandSucceeded(s);
    if (!portOpen(s))
        return refuseWithoutPort(s);
    std::string firstStep;
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        const auto position = readCellInt16(s.grid.cell(r, 1));
        firstStep += encodeSscCommand(r - kFirstServoRow, position ? *position : 0);
    }
    if (!sendBytes(s, firstStep))
        return commandFailed(s, s.interrupted() ? kStoppedReason : kLineFailedReason);
    keepOnLineState(s);
    s.vars.servosAtColumn = 1;
    s.servosBetweenSteps = false;
    s.setStatus("Online operation enabled.");
    return commandSucceeded(s);
}

CommandResult goOffLine(EditorState& s)
{
    const bool wasOffLine = s.offLine();
    s.lineMode = LineMode::OffLine;
    auto& v = s.view;
    v.selectAllAction.enabled = true;
    v.playOneStepButton.enabled = false;
    v.playButton.enabled = false;
    v.pasteOverwritingAction.enabled = true;
    for (int i = 1; i <= 3; ++i)
        v.interpolationActions[i].enabled = true;

    if (portOpen(s) && !wasOffLine) {
        s.vars.homingInProgress = true;
        EditorGrid& g = s.grid;
        // servosAtColumn can lie past a grid that shrank since; home from the
        // nearest column that still exists.
        const int j = std::clamp<int>(s.vars.servosAtColumn, 1, std::max(1, s.lastDataCol()));
        g.setCurrentColumn(j);
        g.select(1, j, 11, j);
        const std::string kept = g.selectionBlock();
        homeServos(s);
        // The column gets its own values back; only the servos moved.
        g.select(1, j, 11, j);
        g.setSelectionBlock(kept);
        if (portOpen(s) && !s.interrupted())
            s.setStatus("Offline operatio is now enabled. You may edit the sequence freely.");
    }
    v.focus = FocusTarget::Grid;
    s.vars.homingInProgress = false;
    return commandSucceeded(s);
}

} // namespace kalvor
