#include "app/clipboard_columns.h"

#include <algorithm>

#include "app/editor_state.h"
#include "app/live_moves.h"
#include "app/editing.h"
#include "sequence/numbers.h"

namespace kalvor {

namespace {

std::string clipboardText(EditorState& s)
{
    return s.clipboard ? s.clipboard->text() : std::string();
}

void putOnClipboard(EditorState& s, const std::string& text)
{
    if (!s.clipboard)
        return;
    s.clipboard->clear();
    s.clipboard->setText(text);
}

// A selection that ends on the spare column is pulled back onto the last step.
void pullBackFromSpare(EditorGrid& g)
{
    if (g.selectionEndColumn() == g.columnCount() - 1)
        g.setSelectionEndColumn(g.selectionEndColumn() - 1);
}

// The column commands work on the current column as a step of the sequence.
// Should it stand on the label or the spare column, it is brought onto the
// nearest step first, so no command takes the labels or the empty spare for
// one (a label copied into step 1, the last step cut off unseen).
int currentDataColumn(EditorGrid& g)
{
    const int col = std::clamp(g.currentColumn(), 1, std::max(1, g.columnCount() - 2));
    if (col != g.currentColumn())
        g.setCurrentColumn(col);
    return col;
}

} // namespace

void copyCells(EditorState& s)
{
    EditorGrid& g = s.grid;
    pullBackFromSpare(g);
    if (s.onLine()) {
        g.setSelectionStartRow(1);
        g.setSelectionEndRow(11);
    }
    putOnClipboard(s, g.selectionBlock());
    s.setStatus("Data copied to clipboard.");
}

void cutColumns(EditorState& s)
{
    EditorGrid& g = s.grid;
    if (s.clipboard)
        s.clipboard->clear();
    g.setSelectionStartRow(1);
    g.setSelectionEndRow(11);
    putOnClipboard(s, g.selectionBlock());
    deleteSelectedColumns(s);
    s.setStatus("Data copied to clipboard. Selected cols excluded.");
}

void pasteOverwriting(EditorState& s)
{
    EditorGrid& g = s.grid;
    pullBackFromSpare(g);
    g.setSelectionBlock(zeroNonNumericChars(clipboardText(s)));
    s.setStatus("Data inserted from Clipboard over selected area.");
}

void pasteInserting(EditorState& s)
{
    insertBlockAtCurrentColumn(s);
}

void insertBlockAtCurrentColumn(EditorState& s)
{
    EditorGrid& g = s.grid;
    const std::string text = zeroNonNumericChars(clipboardText(s));
    if (text.empty()) {
        s.setStatus("Error! ClipBoard was empy");
        return;
    }
    const std::string firstLine = text.substr(0, text.find('\r'));
    const int a = 1 + static_cast<int>(std::count(firstLine.begin(), firstLine.end(), '\t'));
    const int b = std::max(1, g.currentColumn());
    const int last = g.columnCount() - 2;
    if (last + a > kMaxSteps) {
        s.setStatus(kSequenceFull);
        return;
    }
    g.setColumnCount(g.columnCount() + a);
    if (b <= last) {
        // The columns from b on move a columns to the right.
        g.selectSteps(b, last);
        const std::string movedCells = g.selectionBlock();
        g.selectSteps(b + a, last + a);
        g.setSelectionBlock(movedCells);
    }
    g.selectSteps(b, b + a - 1);
    g.setSelectionBlock(text);
    for (int j = 1; j <= g.columnCount() - 2; ++j)
        g.setCell(0, j, formatInt(j));
    // The old spare column may now stand inside the sequence: the new last
    // column is the only spare, and it must be empty.
    for (int r = 0; r < g.rowCount(); ++r)
        g.setCell(r, g.columnCount() - 1, "");
    g.selectSteps(b + 1, b + 1);
    g.setCurrentRow(1);
    g.setCurrentColumn(b + 1);
    s.vars.servosAtColumn = static_cast<std::int16_t>(b + 1);
    recomputeCumulativeTimes(s);
    repairInterpolationRow(s);
    s.setStatus("New cols number " + formatInt(b) + " to " + formatInt(b + a - 1) + " inserted");
}

void insertColumn(EditorState& s)
{
    EditorGrid& g = s.grid;
    // A full sequence refuses before anything moves: the selection and the
    // clipboard stay as they are and the refusal stays on the status line.
    if (s.lastDataCol() >= kMaxSteps) {
        s.setStatus(kSequenceFull);
        return;
    }
    const int k = currentDataColumn(g);
    const int cols = g.columnCount();
    const int r1 = g.selectionStartRow(), r2 = g.selectionEndRow(), c1 = g.selectionStartColumn(),
              c2 = g.selectionEndColumn();
    g.selectSteps(k, k);
    const std::string kept = clipboardText(s);
    putOnClipboard(s, g.selectionBlock());
    insertBlockAtCurrentColumn(s);
    putOnClipboard(s, kept);
    if (g.columnCount() == cols) {
        // insertBlockAtCurrentColumn refused and said why.
        g.select(r1, c1, r2, c2);
        return;
    }
    s.setStatus("New col number " + formatInt(k) + " inserted");
}

void deleteSelectedColumns(EditorState& s)
{
    EditorGrid& g = s.grid;
    const int N = g.columnCount();
    const int L = N - 2;
    const int k = currentDataColumn(g);
    int sCol = std::min(g.selectionStartColumn(), g.selectionEndColumn());
    int eCol = std::max(g.selectionStartColumn(), g.selectionEndColumn());
    sCol = std::max(1, sCol);
    if (eCol < L) {
        const int gap = eCol - sCol + 1;
        moveServosBetweenColumns(s, k, eCol + 1);
        g.selectSteps(eCol + 1, L);
        const std::string movedCells = g.selectionBlock();
        g.selectSteps(sCol, L - gap);
        g.setColumnCount(N - gap - 1);
        g.setSelectionBlock(movedCells);
        g.setColumnCount(g.columnCount() + 1);
        g.selectSteps(sCol, sCol);
        g.setCurrentColumn(sCol);
        s.vars.servosAtColumn = static_cast<std::int16_t>(sCol);
        recomputeCumulativeTimes(s);
        repairInterpolationRow(s);
        s.setStatus("Old cols from " + formatInt(sCol) + " to " + formatInt(eCol) + " deleted.");
        return;
    }
    if (N < 4) {
        s.setStatus("Error. Could not delete col.");
        return;
    }
    if (sCol == 1)
        sCol = 2;
    g.setSelectionStartColumn(sCol);
    if (eCol == N - 1)
        g.setSelectionEndColumn(L);
    moveServosBetweenColumns(s, k, sCol - 1);
    g.setColumnCount(sCol);
    g.setColumnCount(sCol + 1);
    for (int r = 0; r < g.rowCount(); ++r)
        g.setCell(r, g.columnCount() - 1, "");
    s.vars.servosAtColumn = static_cast<std::int16_t>(g.currentColumn());
    recomputeCumulativeTimes(s);
    repairInterpolationRow(s);
    s.setStatus("Old cols from " + formatInt(sCol) + " to the end deleted.");
}

void backspaceColumn(EditorState& s)
{
    EditorGrid& g = s.grid;
    const int N = g.columnCount();
    const int L = N - 2;
    // Column 0 is refused as column 1 is; the spare column counts as the last step.
    if (g.currentColumn() < 2 || currentDataColumn(g) < 2) {
        s.setStatus("Cannot exclude col 1.");
        return;
    }
    const int k = g.currentColumn();
    if (k <= L) {
        g.selectSteps(k, L);
        const std::string movedCells = g.selectionBlock();
        g.selectSteps(k - 1, L - 1);
        g.setSelectionBlock(movedCells);
    }
    g.setColumnCount(N - 2);
    g.setColumnCount(N - 1);
    g.selectSteps(k - 1, k - 1);
    s.vars.servosAtColumn = static_cast<std::int16_t>(g.currentColumn());
    recomputeCumulativeTimes(s);
    repairInterpolationRow(s);
    s.setStatus("Old col " + formatInt(k - 1) + " excluded.");
}

} // namespace kalvor
