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

constexpr double kMaxTyped = 30000;

} // namespace

void checkEnteredCell(EditorState& s)
{
    if (s.onLine())
        return;
    Grid& g = s.grid;
    const int r = g.Row();
    if (r >= kFirstServoRow && r <= kLastServoRow) {
        const int upper = s.robot.atRow(r).upper;
        const int lower = s.robot.atRow(r).lower;
        if (cellNumberOr0(g.Text()) > upper) {
            showMessage(s, MsgIcon::Exclamation, "Error!", "The maximum value is " + formatInt(upper));
            g.setText(formatInt(upper));
        }
        if (cellNumberOr0(g.Text()) < lower) {
            showMessage(s, MsgIcon::Exclamation, "Error!", "The minimum value is " + formatInt(lower));
            g.setText(formatInt(lower));
        }
    }
    if (cellNumberOr0(g.Text()) > kMaxTyped) {
        showMessage(s, MsgIcon::Exclamation, "Error!", "Invalid value");
        g.setText("30000");
    }
    g.setText(formatSingle(toSingle(cellNumberOr0(g.Text()))));
    if (r == kInRow) {
        const int code = cellIntOr0(g.Text());
        g.setText(code > 3 ? "3" : formatInt(code));
    }
}

void repairInterpolationRow(EditorState& s)
{
    Grid& g = s.grid;
    const int col = g.Col();
    g.setRow(kInRow);
    const int last = g.Cols() - 2;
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
    if (g.cell(kInRow, last) != "0")
        g.setCell(kInRow, last, "0");
    else if (last - 1 >= 1)
        g.setCell(kInRow, last - 1, "2");
    g.setCol(col);
    refreshStepControls(s);
}

void refreshStepControls(EditorState& s)
{
    Grid& g = s.grid;
    const int row = g.Row();
    // The box shows the dT of the current column; its change handler writes
    // the same text back into the cell, which leaves the cell as it was.
    s.view.txtdT = g.cell(kDtRow, g.Col());
    if (s.onLine()) {
        const std::string& code = g.cell(kInRow, g.Col());
        for (int i = 1; i <= 3; ++i) {
            s.view.mnuInterp[i].checked = code == formatInt(i);
            s.view.mnuInterp[i].enabled = code != "0";
        }
        if (g.Col() == g.Cols() - 3)
            s.view.mnuInterp[3].enabled = false;
    }
    g.setRow(row);
}

void clampPositionsToLimits(EditorState& s)
{
    Grid& g = s.grid;
    for (int k = 1; k <= g.Cols() - 2; ++k) {
        for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
            const std::string& text = g.cell(r, k);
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
    g.setRow(kLastServoRow);
}

float addStepTime(float sum, std::string_view dT)
{
    return toSingle(static_cast<double>(sum) + 0.01 * cellIntOr0(dT));
}

void recomputeCumulativeTimes(EditorState& s)
{
    Grid& g = s.grid;
    float sum = 0;
    for (int k = 1; k <= g.Cols() - 2; ++k) {
        sum = addStepTime(sum, g.cell(kDtRow, k));
        g.setCell(kTtRow, k, formatSingle(sum));
    }
    g.setRow(kTtRow);
}

void appendStep(EditorState& s)
{
    Grid& g = s.grid;
    const int n = g.Cols() - 2;
    if (n >= kMaxSteps) {
        // Files, playing and exporting take at most this many steps: the
        // grid stops growing rather than hold a sequence nothing can use.
        if (g.Col() > n) {
            g.setCol(n);
            g.select(g.Row(), n, g.Row(), n);
        }
        s.setStatus(kSequenceFull);
        return;
    }
    g.setCell(kInRow, n, "1");
    g.select(1, n, 11, n);
    g.setCols(g.Cols() + 1);
    const std::string column = g.Clip();
    g.select(1, n + 1, 11, n + 1);
    g.setClip(column);
    g.setCell(0, n + 1, formatInt(n + 1));
    g.setCell(kInRow, n + 1, "0");
    g.setRow(kTtRow);
    g.setCol(n + 1);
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
        const bool keep = (c >= '0' && c <= '9') || c == '\t' || c == '\n' || c == '\r' || c == '.';
        if (!keep)
            c = '0';
    }
    return out;
}

void handleGridKeyDown(EditorState& s, int keyCode)
{
    Grid& g = s.grid;
    const bool offLine = !s.onLine();
    if (keyCode >= key::Digit0 && keyCode <= key::Digit9) {
        if (offLine)
            g.setText(g.Text() + static_cast<char>(keyCode));
    } else if (keyCode >= key::Numpad0 && keyCode <= key::Numpad9) {
        if (offLine)
            g.setText(g.Text() + static_cast<char>(keyCode - 48));
    } else if (keyCode == key::Backspace) {
        if (offLine && !g.Text().empty()) {
            std::string t = g.Text();
            t.pop_back();
            g.setText(t);
        }
    } else if (keyCode == key::Delete) {
        if (offLine)
            g.setClip("");
    } else if (keyCode == key::Enter || keyCode == key::NumpadSeparator) {
        checkEnteredCell(s);
        if (g.Row() == kDtRow)
            s.view.focus = FocusTarget::TxtdT;
    } else if (keyCode == key::Left || keyCode == key::Up || keyCode == key::Down) {
        checkEnteredCell(s);
    } else if (keyCode == key::Right) {
        if (g.Col() == g.Cols() - 1)
            appendStep(s);
        checkEnteredCell(s);
    }
}

void handleGridKeyUp(EditorState& s, int keyCode)
{
    Grid& g = s.grid;
    if (g.Col() == g.Cols() - 1)
        appendStep(s);
    if (keyCode == key::Left || keyCode == key::Right) {
        moveServosToColumn(s, g.Col());
        refreshStepControls(s);
    }
}

void handleGridMouseDown(EditorState& s)
{
    Grid& g = s.grid;
    if (g.Col() == g.Cols() - 1)
        appendStep(s);
    if (s.onLine())
        moveServosToColumn(s, g.Col());
    refreshStepControls(s);
}

void gridKeyPress(EditorState& s, int keyCode)
{
    handleGridKeyDown(s, keyCode);
    if (s.view.focus == FocusTarget::TxtdT)
        return; // Enter on the dT row hands the keyboard to the step-time box
    Grid& g = s.grid;
    int row = g.Row(), col = g.Col();
    switch (keyCode) {
    case key::Left: col = std::max(1, col - 1); break;
    case key::Right: col = std::min(g.Cols() - 1, col + 1); break;
    case key::Up: row = std::max(1, row - 1); break;
    case key::Down: row = std::min(g.Rows() - 1, row + 1); break;
    default: break;
    }
    if (row != g.Row() || col != g.Col()) {
        g.setRow(row);
        g.setCol(col);
        g.select(row, col, row, col);
    }
    handleGridKeyUp(s, keyCode);
}

void gridClick(EditorState& s, int row, int col)
{
    Grid& g = s.grid;
    if (row < 1 || col < 1 || row >= g.Rows() || col >= g.Cols())
        return;
    g.setRow(row);
    g.setCol(col);
    g.select(row, col, row, col);
    handleGridMouseDown(s);
}

void gridDragTo(EditorState& s, int anchorRow, int anchorCol, int row, int col)
{
    Grid& g = s.grid;
    auto inRows = [&](int r) { return std::clamp(r, 1, g.Rows() - 1); };
    auto inCols = [&](int c) { return std::clamp(c, 1, g.Cols() - 1); };
    row = inRows(row);
    col = inCols(col);
    anchorRow = inRows(anchorRow);
    anchorCol = inCols(anchorCol);
    g.select(std::min(row, anchorRow), std::min(col, anchorCol), std::max(row, anchorRow), std::max(col, anchorCol));
}

void setInterpolationCode(EditorState& s, int index)
{
    Grid& g = s.grid;
    const int row = g.Row();
    const int col = g.Col();
    g.setRow(kInRow);
    g.setCell(kInRow, col, formatInt(index));
    const int next = col + 1;
    if (next < g.Cols()) {
        if (index == 3)
            g.setCell(kInRow, next, "0");
        else if (g.cell(kInRow, next) == "0" && next != g.Cols() - 2)
            g.setCell(kInRow, next, "1");
    }
    g.setCol(col);
    refreshStepControls(s);
    g.setRow(row);
}

void editStepTimeBox(EditorState& s, const std::string& text)
{
    // Only digits reach a dT cell from the box, so the cell always reads.
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    s.view.txtdT = digits;
    Grid& g = s.grid;
    g.setRow(kDtRow);
    g.setText(digits);
}

void enterStepTimeBox(EditorState& s)
{
    s.view.focus = FocusTarget::Grid;
}

void leaveStepTimeBox(EditorState& s)
{
    recomputeCumulativeTimes(s);
}

void goToFirstStep(EditorState& s)
{
    if (s.onLine()) {
        goOffLine(s);
        goOnLine(s);
    } else {
        Grid& g = s.grid;
        g.setSelStartCol(1);
        g.setSelEndCol(1);
        g.setCol(1);
    }
}

void selectAllSteps(EditorState& s)
{
    Grid& g = s.grid;
    g.select(1, 1, 11, g.Cols() - 2);
}

} // namespace kalvor
