/*
 * reportStop puts servosAtColumn, the current column and the selection on the cut-short step, and
 * sets servosBetweenSteps when any servo's last handed-over position differs from that step's
 * cell; movesStartFrom then starts moves from those sent positions. keepOnLineState restores On
 * Line's command states without sending.
 */
#include "app/motion_stop.h"

#include <algorithm>

#include "app/editor_state.h"
#include "app/editing.h"
#include "sequence/numbers.h"

namespace kalvor {

namespace {

// A cell's position as it goes out on the line.
int cellPosition(const EditorState& s, int row, int col)
{
    // Clamped to 0..255 so it compares with the handed-over positions: a cell of 300 compares as
    // 255.
    return std::clamp<int>(cellIntOr0(s.grid.cell(row, col)), 0, 255);
}

} // namespace

std::string stoppedAtStepText(int step)
{
    return "Stopped at step " + formatInt(step) + ".";
}

void reportStop(EditorState& s, int step)
{
    EditorGrid& g = s.grid;
    // Held within the data columns: step 0 becomes 1, and with no data columns the step is 1.
    step = std::clamp(step, 1, std::max(1, s.lastDataCol()));
    s.vars.servosAtColumn = static_cast<std::int16_t>(step);
    g.setCurrentColumn(step);
    g.setSelectionStartRow(1);
    g.setSelectionEndRow(11);
    g.setSelectionStartColumn(step);
    g.setSelectionEndColumn(step);
    bool between = false;
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        const int sent = s.pacer.handedOver().at(r - kFirstServoRow);
        // A servo whose sent position is unknown counts as standing on the step.
        between = between || (sent != SentPositions::kUnknown && sent != cellPosition(s, r, step));
    }
    s.servosBetweenSteps = between;
    s.setStatus(stoppedAtStepText(step));
    refreshStepControls(s);
    s.view.focus = FocusTarget::Grid;
}

int movesStartFrom(const EditorState& s, int row, int startCol)
{
    const int cell = cellIntOr0(s.grid.cell(row, startCol));
    if (!s.servosBetweenSteps)
        return cell;
    const int sent = s.pacer.handedOver().at(row - kFirstServoRow);
    return sent == SentPositions::kUnknown ? cell : sent;
}

void keepOnLineState(EditorState& s)
{
    s.lineMode = LineMode::OnLine;
    auto& v = s.view;
    v.selectAllAction.enabled = false;
    v.playOneStepButton.enabled = true;
    v.playButton.enabled = true;
    v.pasteOverwritingAction.enabled = false;
}

} // namespace kalvor
