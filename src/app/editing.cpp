/*
 * Handles editing of the sequence grid through an EditorState: key, click and drag events change
 * the current cell and the selection, each typed cell is checked against the servo limits and the
 * In row's codes, and the derived rows are recomputed. gridKeyPress and gridClick play the grid's
 * event order (KeyDown, the move of the current cell, then KeyUp or MouseDown). Reaching the spare
 * last column by either route calls appendStep, which copies the last step into a new column.
 * Several procedures move the current row to the row they work on and leave it there, so callers
 * should read the current cell only after they return.
 */
#include "app/editing.h"

#include <algorithm>

#include "app/messages.h"
#include "app/editor_state.h"
#include "app/live_moves.h"
#include "app/modes.h"
#include "sequence/numbers.h"
#include "sequence/rows.h"

namespace kalvor {

namespace {

// Typed values above this are refused in every row, after a servo row's own limits have been
// applied.
constexpr double kMaxTyped = 30000;

} // namespace

// Does nothing On Line. Otherwise a servo row's value is first pulled into its robot limits with a
// message, so 3000 typed under an upper limit of 2500 becomes 2500. Any value over kMaxTyped is
// then replaced. The text is rewritten as the single-precision number read from it, and in the In
// row a code above 3 becomes 3.
void checkEnteredCell(EditorState& s)
{
    if (s.onLine())
        return;
    EditorGrid& g = s.grid;
    const int r = g.currentRow();
    if (r >= kFirstServoRow && r <= kLastServoRow) {
        const int upper = s.robot.atRow(r).upper;
        const int lower = s.robot.atRow(r).lower;
        if (cellNumberOr0(g.currentText()) > upper) {
            showMessage(s, MsgIcon::Exclamation, "Error!", "The maximum value is " + formatInt(upper));
            g.setCurrentText(formatInt(upper));
        }
        if (cellNumberOr0(g.currentText()) < lower) {
            showMessage(s, MsgIcon::Exclamation, "Error!", "The minimum value is " + formatInt(lower));
            g.setCurrentText(formatInt(lower));
        }
    }
    if (cellNumberOr0(g.currentText()) > kMaxTyped) {
        showMessage(s, MsgIcon::Exclamation, "Error!", "Invalid value");
        g.setCurrentText("30000");
    }
    g.setCurrentText(formatSingle(toSingle(cellNumberOr0(g.currentText()))));
    if (r == kInRow) {
        const int code = cellIntOr0(g.currentText());
        g.setCurrentText(code > 3 ? "3" : formatInt(code));
    }
}

// Walks the In row so that the column after a 3 is forced to 0 and any other code except 1, 2 or 3
// becomes 1. Example with last = 4 and codes 1,1,3,5: column 4 follows the 3 and becomes 0. The
// final check then finds 0 there and turns column 3 into 2, because a 3-point move cannot start
// one step before the end, giving 1,1,2,0.
void repairInterpolationRow(EditorState& s)
{
    EditorGrid& g = s.grid;
    const int col = g.currentColumn();
    // The current row is left on the In row afterwards.
    g.setCurrentRow(kInRow);
    const int last = g.columnCount() - 2;
    bool middle = false;
    for (int k = 1; k <= last; ++k) {
        const std::string& t = g.cell(kInRow, k);
        if (middle) {
            g.setCell(kInRow, k, "0");
            middle = false;
        } else if (t == "3") {
            middle = true;
        } else if (t != "1" && t != "2") {
            g.setCell(kInRow, k, "1");
        }
    }
    // The last column can only hold 0 here when the column before it held a 3, since the loop
    // turns any other 0 into 1.
    if (g.cell(kInRow, last) != "0")
        g.setCell(kInRow, last, "0");
    else if (last - 1 >= 1)
        g.setCell(kInRow, last - 1, "2");
    g.setCurrentColumn(col);
    refreshStepControls(s);
}

void refreshStepControls(EditorState& s)
{
    EditorGrid& g = s.grid;
    const int row = g.currentRow();
    // The box shows the dT of the current column; its change handler writes
    // the same text back into the cell, which leaves the cell as it was.
    s.view.stepTimeText = g.cell(kDtRow, g.currentColumn());
    // Off Line the interpolation actions keep whatever they last held.
    if (s.onLine())
        s.view.interpolationActions = interpolationChoices(s, g.currentColumn());
    g.setCurrentRow(row);
}

std::array<ControlState, 4> interpolationChoices(const EditorState& s, int col)
{
    std::array<ControlState, 4> out{};
    const EditorGrid& g = s.grid;
    const std::string& code = g.cell(kInRow, col);
    // A code is checked only when the In cell reads exactly 1, 2 or 3.
    for (int i = 1; i <= 3; ++i)
        out[i].checked = code == formatInt(i);
    // Off Line every code may be set; the switch to On Line repairs the row.
    if (!s.onLine())
        return out;
    // On Line no code can be chosen for a column holding 0, the code repairInterpolationRow gives
    // to the step after a 3 and to the last step.
    for (int i = 1; i <= 3; ++i)
        out[i].enabled = code != "0";
    // A 3-point move needs two more steps.
    if (col == g.columnCount() - 3)
        out[3].enabled = false;
    return out;
}

void clampPositionsToLimits(EditorState& s)
{
    EditorGrid& g = s.grid;
    for (int k = 1; k <= g.columnCount() - 2; ++k) {
        for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
            const std::string& text = g.cell(r, k);
            // A servo cell that fails the 16-bit read falls back to cellIntOr0's reading.
            // Out-of-limit values become the limit, and an unreadable value inside the limits is
            // rewritten as the number read from it.
            const auto value = readCellInt16(text);
            const int lower = s.robot.atRow(r).lower;
            const int upper = s.robot.atRow(r).upper;
            const int v = value ? *value : cellIntOr0(text);
            if (v < lower)
                g.setCell(r, k, formatInt(lower));
            else if (v > upper)
                g.setCell(r, k, formatInt(upper));
            else if (!value)
                g.setCell(r, k, formatInt(v)); // never leave an unreadable position behind
        }
    }
    // The current row is left on the last servo row.
    g.setCurrentRow(kLastServoRow);
}

float addStepTime(float sum, std::string_view dT)
{
    // dT counts hundredths, so a sum of 1.5 with dT "25" gives 1.75, rounded to single precision
    // after each addition.
    return toSingle(static_cast<double>(sum) + 0.01 * cellIntOr0(dT));
}

void recomputeCumulativeTimes(EditorState& s)
{
    EditorGrid& g = s.grid;
    float sum = 0;
    // The spare column gets no tT. Each data column's tT is the rounded sum of the dT cells up to
    // and including its own.
    for (int k = 1; k <= g.columnCount() - 2; ++k) {
        sum = addStepTime(sum, g.cell(kDtRow, k));
        g.setCell(kTtRow, k, formatSingle(sum));
    }
    g.setCurrentRow(kTtRow);
}

void appendStep(EditorState& s)
{
    EditorGrid& g = s.grid;
    // n is the last data column. The spare column after it is what a move onto the end of the grid
    // reaches.
    const int n = g.columnCount() - 2;
    if (n >= kMaxSteps) {
        // Files, playing and exporting take at most this many steps: the
        // grid stops growing rather than hold a sequence nothing can use.
        if (g.currentColumn() > n) {
            g.setCurrentColumn(n);
            g.select(g.currentRow(), n, g.currentRow(), n);
        }
        s.setStatus(kSequenceFull);
        return;
    }
    // The old last step trades its ending 0 for 1, and the copy made below becomes the new last
    // step with In 0.
    g.setCell(kInRow, n, "1");
    // The selection is set on column n before the grid grows, and the grow keeps it there. Rows
    // 1..11 are then read as a block and laid into the new column n + 1, while the spare moves to
    // n + 2.
    g.select(1, n, 11, n);
    g.setColumnCount(g.columnCount() + 1);
    const std::string column = g.selectionBlock();
    g.select(1, n + 1, 11, n + 1);
    g.setSelectionBlock(column);
    // Row 0 holds the step number.
    g.setCell(0, n + 1, formatInt(n + 1));
    g.setCell(kInRow, n + 1, "0");
    g.setCurrentRow(kTtRow);
    g.setCurrentColumn(n + 1);
    // The new tT is the previous column's tT plus the copied dT in hundredths, for example 2.5 +
    // 0.01 × 40 = 2.9.
    const float tT = toSingle(static_cast<double>(toSingle(cellNumberOr0(g.cell(kTtRow, n)))) +
                              0.01 * static_cast<double>(toSingle(cellNumberOr0(g.cell(kDtRow, n + 1)))));
    g.setCell(kTtRow, n + 1, formatSingle(tT));
    s.vars.servosAtColumn = static_cast<std::int16_t>(n + 1);
    refreshStepControls(s);
    s.setStatus("New col inserted at the end of data grid.");
}

std::string zeroNonNumericChars(const std::string& textData)
{
    std::string out = textData;
    for (char& c : out) {
        // Every other character becomes '0', so the length and the cell layout stay the same:
        // "-1a", TAB, "2" becomes "010", TAB, "2".
        const bool keep = (c >= '0' && c <= '9') || c == '\t' || c == '\n' || c == '\r' || c == '.';
        if (!keep)
            c = '0';
    }
    return out;
}

void handleGridKeyDown(EditorState& s, int keyCode)
{
    EditorGrid& g = s.grid;
    const bool offLine = !s.onLine();
    // Typing changes cells only Off Line. The navigation keys run checkEnteredCell on the cell
    // being left, before the grid moves.
    if (keyCode >= key::Digit0 && keyCode <= key::Digit9) {
        if (offLine)
            g.setCurrentText(g.currentText() + static_cast<char>(keyCode));
    } else if (keyCode >= key::Numpad0 && keyCode <= key::Numpad9) {
        if (offLine)
            g.setCurrentText(g.currentText() + static_cast<char>(keyCode - 48));
    } else if (keyCode == key::Backspace) {
        if (offLine && !g.currentText().empty()) {
            std::string t = g.currentText();
            t.pop_back();
            g.setCurrentText(t);
        }
    } else if (keyCode == key::Delete) {
        // An empty block reaches only setSelectionBlock's final put, which empties just the
        // top-left selected cell.
        if (offLine)
            g.setSelectionBlock("");
    } else if (keyCode == key::Enter || keyCode == key::NumpadSeparator) {
        checkEnteredCell(s);
        if (g.currentRow() == kDtRow)
            s.view.focus = FocusTarget::StepTimeBox;
    } else if (keyCode == key::Left || keyCode == key::Up || keyCode == key::Down) {
        checkEnteredCell(s);
    } else if (keyCode == key::Right) {
        // When a step is added, the cell checked next is the one appendStep made current: the new
        // column's tT cell.
        if (g.currentColumn() == g.columnCount() - 1)
            appendStep(s);
        checkEnteredCell(s);
    }
}

void handleGridKeyUp(EditorState& s, int keyCode)
{
    EditorGrid& g = s.grid;
    // Any key that leaves the current cell on the spare column grows the grid.
    if (g.currentColumn() == g.columnCount() - 1)
        appendStep(s);
    if (keyCode == key::Left || keyCode == key::Right) {
        // Only Left and Right call moveServosToColumn, and they do so in both modes.
        moveServosToColumn(s, g.currentColumn());
        refreshStepControls(s);
    }
}

void handleGridMouseDown(EditorState& s)
{
    EditorGrid& g = s.grid;
    if (g.currentColumn() == g.columnCount() - 1)
        appendStep(s);
    // Unlike KeyUp, a click calls moveServosToColumn only On Line.
    if (s.onLine())
        moveServosToColumn(s, g.currentColumn());
    refreshStepControls(s);
}

void gridKeyPress(EditorState& s, int keyCode)
{
    // Example with 5 columns (data 1..3, spare 4) and Right pressed on column 3: KeyDown appends
    // nothing and the move goes to column 4. KeyUp then sees the spare, appends column 4 (the
    // spare becomes 5) and moves the servos there.
    handleGridKeyDown(s, keyCode);
    if (s.view.focus == FocusTarget::StepTimeBox)
        return; // Enter on the dT row hands the keyboard to the step-time box
    EditorGrid& g = s.grid;
    int row = g.currentRow(), col = g.currentColumn();
    switch (keyCode) {
    case key::Left: col = std::max(1, col - 1); break;
    case key::Right: col = std::min(g.columnCount() - 1, col + 1); break;
    case key::Up: row = std::max(1, row - 1); break;
    case key::Down: row = std::min(g.rowCount() - 1, row + 1); break;
    default: break;
    }
    // Moves stay off the fixed row 0 and column 0 but may reach the spare column. An actual move
    // collapses the selection onto the new cell.
    if (row != g.currentRow() || col != g.currentColumn()) {
        g.setCurrentRow(row);
        g.setCurrentColumn(col);
        g.select(row, col, row, col);
    }
    handleGridKeyUp(s, keyCode);
}

void gridClick(EditorState& s, int row, int col)
{
    EditorGrid& g = s.grid;
    if (row < 1 || col < 1 || row >= g.rowCount() || col >= g.columnCount())
        return;
    g.setCurrentRow(row);
    g.setCurrentColumn(col);
    g.select(row, col, row, col);
    handleGridMouseDown(s);
}

void gridDragTo(EditorState& s, int anchorRow, int anchorCol, int row, int col)
{
    EditorGrid& g = s.grid;
    // Both corners are pulled inside the non-fixed cells, so a drag beyond an edge selects up to
    // it, and the rectangle is then ordered.
    auto inRows = [&](int r) { return std::clamp(r, 1, g.rowCount() - 1); };
    auto inCols = [&](int c) { return std::clamp(c, 1, g.columnCount() - 1); };
    row = inRows(row);
    col = inCols(col);
    anchorRow = inRows(anchorRow);
    anchorCol = inCols(anchorCol);
    g.select(std::min(row, anchorRow), std::min(col, anchorCol), std::max(row, anchorRow), std::max(col, anchorCol));
}

void setInterpolationCode(EditorState& s, int index)
{
    EditorGrid& g = s.grid;
    const int row = g.currentRow();
    const int col = g.currentColumn();
    g.setCurrentRow(kInRow);
    g.setCell(kInRow, col, formatInt(index));
    const int next = col + 1;
    // Code 3 marks the next column 0, the middle point of the move. Any other code turns a 0 there
    // back to 1 unless that column is the last data step, whose 0 ends the sequence. When col is
    // the last data column, next is the spare column.
    if (next < g.columnCount()) {
        if (index == 3)
            g.setCell(kInRow, next, "0");
        else if (g.cell(kInRow, next) == "0" && next != g.columnCount() - 2)
            g.setCell(kInRow, next, "1");
    }
    g.setCurrentColumn(col);
    refreshStepControls(s);
    g.setCurrentRow(row);
}

void editStepTimeBox(EditorState& s, const std::string& text)
{
    // Only digits reach a dT cell from the box, so the cell always reads.
    std::string digits;
    // "1a5" becomes "15". The box and the current column's dT cell get the same text, and the
    // current row is left on dT.
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    s.view.stepTimeText = digits;
    EditorGrid& g = s.grid;
    g.setCurrentRow(kDtRow);
    g.setCurrentText(digits);
}

void enterStepTimeBox(EditorState& s)
{
    s.view.focus = FocusTarget::Grid;
}

void leaveStepTimeBox(EditorState& s)
{
    // tT catches up with the typed dT only here. Until the box is left, the tT row still holds the
    // old sums.
    recomputeCumulativeTimes(s);
}

void goToFirstStep(EditorState& s)
{
    // On Line the first step is reached by switching off and back on line. Off Line only the
    // current column and the selection's columns move to 1, while its rows stay.
    if (s.onLine()) {
        goOffLine(s);
        goOnLine(s);
    } else {
        EditorGrid& g = s.grid;
        g.setSelectionStartColumn(1);
        g.setSelectionEndColumn(1);
        g.setCurrentColumn(1);
    }
}

void selectAllSteps(EditorState& s)
{
    EditorGrid& g = s.grid;
    // The spare column is left out.
    g.select(1, 1, 11, g.columnCount() - 2);
}

} // namespace kalvor
