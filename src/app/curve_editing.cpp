/*
 * Carries out the edits a curve view makes on the sequence grid: setting a servo's keyframe,
 * dragging the line between two steps' times, and choosing a step's interpolation. Each edit moves
 * the cursor to the cell and goes through the same routines that typing uses (checkEnteredCell,
 * editStepTimeBox, setInterpolationCode). putBack then restores the cursor and selection, and the
 * step controls are refreshed. While On Line, servosBefore is taken before an edit and passed to
 * followCurveEdit afterwards, so the servos move to the edited step.
 */
#include "app/curve_editing.h"

#include <algorithm>
#include <cmath>

#include "app/editing.h"
#include "app/editor_state.h"
#include "app/live_moves.h"
#include "sequence/numbers.h"
#include "sequence/rows.h"

namespace kalvor {

namespace {

// The longest dT the grid takes when typed.
constexpr int kLongestStepTime = 30000;

bool dataColumn(const EditorState& s, int col)
{
    return col >= 1 && col <= s.lastDataCol();
}

// A time written as the step-time box writes it, then summed as leaving the
// box sums it.
void writeStepTime(EditorState& s, int col, int hundredths)
{
    EditorGrid& g = s.grid;
    g.setCurrentColumn(col);
    editStepTimeBox(s, formatInt(hundredths));
}

struct Cursor {
    int row, col, r1, c1, r2, c2;
};

Cursor cursorOf(const EditorGrid& g)
{
    return {g.currentRow(),         g.currentColumn(),     g.selectionStartRow(),
            g.selectionStartColumn(), g.selectionEndRow(), g.selectionEndColumn()};
}

void putBack(EditorGrid& g, const Cursor& c)
{
    g.setCurrentRow(c.row);
    g.setCurrentColumn(c.col);
    g.select(c.r1, c.c1, c.r2, c.c2);
}

} // namespace

KeyframeValue keyframeValue(const EditorState& s, int servo, double wanted)
{
    // servo is clamped to 0..7, so the row is one of the eight servo rows.
    const int row = kFirstServoRow + std::clamp(servo, 0, 7);
    // The value is clamped to the int16 range and rounded, then clampToLimits applies the servo's
    // limits. If that raised it (wanted 40 with lower limit 100 gives 100), the lower limit was
    // hit; if it lowered it, the upper limit was hit.
    const double rounded = std::round(std::clamp(wanted, -32768.0, 32767.0));
    const int v = static_cast<int>(rounded);
    KeyframeValue out{clampToLimits(s, row, v), LimitHit::None};
    if (out.value > v)
        out.limit = LimitHit::Lower;
    else if (out.value < v)
        out.limit = LimitHit::Upper;
    return out;
}

void setKeyframe(EditorState& s, int col, int servo, int value)
{
    // A column outside the steps, or a servo outside 0..7, is ignored without a word.
    if (!dataColumn(s, col) || servo < 0 || servo > 7)
        return;
    EditorGrid& g = s.grid;
    const int row = kFirstServoRow + servo;
    g.setCurrentRow(row);
    g.setCurrentColumn(col);
    g.select(row, col, row, col);
    // The value is clamped again, so a caller may pass any int.
    g.setCurrentText(formatInt(clampToLimits(s, row, value)));
    checkEnteredCell(s);
}

ServosBefore servosBefore(const EditorState& s)
{
    ServosBefore out;
    if (!s.onLine())
        return out;
    // The column is clamped to at least 1, so an On Line snapshot never has col 0, the case
    // followCurveEdit passes over.
    out.col = std::clamp<int>(s.vars.servosAtColumn, 1, std::max(1, s.lastDataCol()));
    for (int k = 0; k < 8; ++k)
        out.cells[static_cast<std::size_t>(k)] = s.grid.cell(kFirstServoRow + k, out.col);
    return out;
}

void followCurveEdit(EditorState& s, int col, const ServosBefore& before)
{
    if (!s.onLine() || before.col == 0 || !dataColumn(s, col))
        return;
    EditorGrid& g = s.grid;
    const Cursor cursor = cursorOf(g);
    bool changed = false;
    // Any servo cell of the snapshot column that differs from the copy means the edit touched the
    // step the servos stand on.
    for (int k = 0; k < 8; ++k)
        changed = changed || g.cell(kFirstServoRow + k, before.col) != before.cells[static_cast<std::size_t>(k)];
    // The servos stand where they were last sent, off their column's new
    // positions: the move to col starts from there, so nothing jumps.
    if (changed && s.vars.servosAtColumn == before.col)
        s.servosBetweenSteps = true;
    moveServosToColumn(s, col);
    if (s.interrupted())
        return; // the stop has put the cursor on the step it stopped in
    putBack(g, cursor);
    refreshStepControls(s);
}

StepLineDrag beginStepLineDrag(const EditorState& s, int col)
{
    StepLineDrag d;
    if (col < 2 || !dataColumn(s, col))
        return d;
    d.col = col;
    // The line left of step col divides col-1 from col. Dragging it changes dT of col-1 and, when
    // later steps hold still, dT of col. The original texts are kept so that unmoved cells are
    // restored exactly.
    d.beforeText = s.grid.cell(kDtRow, col - 1);
    d.before = cellIntOr0(d.beforeText);
    d.hasLaterStep = col < s.lastDataCol();
    if (d.hasLaterStep) {
        d.afterText = s.grid.cell(kDtRow, col);
        d.after = cellIntOr0(d.afterText);
    }
    return d;
}

int dragStepLine(EditorState& s, const StepLineDrag& d, int delta, bool laterStepsMove)
{
    if (d.col < 2 || !dataColumn(s, d.col))
        return 0;
    const bool keepLater = d.hasLaterStep && !laterStepsMove;
    // The range always holds 0, so a drag that cannot move leaves both alone.
    int lo = std::min(0, 1 - d.before);
    int hi = std::max(0, kLongestStepTime - d.before);
    if (keepLater) {
        hi = std::min(hi, std::max(0, d.after - 1));
        lo = std::max(lo, std::min(0, d.after - kLongestStepTime));
    }
    delta = std::clamp(delta, lo, hi);
    EditorGrid& g = s.grid;
    const Cursor cursor = cursorOf(g);
    // Cells not moved keep their text as it was when the drag began.
    if (delta == 0)
        g.setCell(kDtRow, d.col - 1, d.beforeText);
    else
        writeStepTime(s, d.col - 1, d.before + delta);
    // Taking delta from the next step keeps their sum, so the steps after it keep their start
    // times.
    if (keepLater && delta != 0)
        writeStepTime(s, d.col, d.after - delta);
    else if (d.hasLaterStep)
        g.setCell(kDtRow, d.col, d.afterText);
    // This is called once, after both cells are written.
    leaveStepTimeBox(s);
    putBack(g, cursor);
    refreshStepControls(s);
    // The delta returned is the clamped one and may be smaller than the one asked for.
    return delta;
}

void setStepInterpolation(EditorState& s, int col, int code)
{
    // Only codes 1 to 3 are set here; 0 and unknown codes are refused.
    if (!dataColumn(s, col) || code < 1 || code > 3)
        return;
    // A code that the choice list shows as disabled for this step is refused as well.
    if (!interpolationChoices(s, col)[static_cast<std::size_t>(code)].enabled)
        return;
    EditorGrid& g = s.grid;
    const Cursor cursor = cursorOf(g);
    g.setCurrentColumn(col);
    setInterpolationCode(s, code);
    putBack(g, cursor);
    refreshStepControls(s);
}

} // namespace kalvor
