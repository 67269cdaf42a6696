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
void pullBackFromSpare(Grid& g)
{
    if (g.SelEndCol() == g.Cols() - 1)
        g.setSelEndCol(g.SelEndCol() - 1);
}

void selectColumns(Grid& g, int c1, int c2)
{
    g.select(1, c1, 11, c2);
}

// The column commands work on the current column as a step of the sequence.
// Should it stand on the label or the spare column, it is brought onto the
// nearest step first, so no command takes the labels or the empty spare for
// one (a label copied into step 1, the last step cut off unseen).
int currentDataColumn(Grid& g)
{
    const int col = std::clamp(g.Col(), 1, std::max(1, g.Cols() - 2));
    if (col != g.Col())
        g.setCol(col);
    return col;
}

} // namespace

void copyCells(EditorState& s)
{
    Grid& g = s.grid;
    pullBackFromSpare(g);
    if (s.onLine()) {
        g.setSelStartRow(1);
        g.setSelEndRow(11);
    }
    putOnClipboard(s, g.Clip());
    s.setStatus("Data copied to clipboard.");
}

void cutColumns(EditorState& s)
{
    Grid& g = s.grid;
    if (s.clipboard)
        s.clipboard->clear();
    g.setSelStartRow(1);
    g.setSelEndRow(11);
    putOnClipboard(s, g.Clip());
    deleteSelectedColumns(s);
    s.setStatus("Data copied to clipboard. Selected cols excluded.");
}

void pasteOverwriting(EditorState& s)
{
    Grid& g = s.grid;
    pullBackFromSpare(g);
    g.setClip(zeroNonNumericChars(clipboardText(s)));
    s.setStatus("Data inserted from Clipboard over selected area.");
}

void pasteInserting(EditorState& s)
{
    insertBlockAtCurrentColumn(s);
}

void insertBlockAtCurrentColumn(EditorState& s)
{
    Grid& g = s.grid;
    const std::string text = zeroNonNumericChars(clipboardText(s));
    if (text.empty()) {
        s.setStatus("Error! ClipBoard was empy");
        return;
    }
    const std::string firstLine = text.substr(0, text.find('\r'));
    const int a = 1 + static_cast<int>(std::count(firstLine.begin(), firstLine.end(), '\t'));
    const int b = std::max(1, g.Col());
    const int last = g.Cols() - 2;
    if (last + a > kMaxSteps) {
        s.setStatus(kSequenceFull);
        return;
    }
    g.setCols(g.Cols() + a);
    if (b <= last) {
        // The columns from b on move a columns to the right.
        selectColumns(g, b, last);
        s.vars.cliptext = g.Clip();
        selectColumns(g, b + a, last + a);
        g.setClip(s.vars.cliptext);
    }
    selectColumns(g, b, b + a - 1);
    g.setClip(text);
    for (int j = 1; j <= g.Cols() - 2; ++j)
        g.setCell(0, j, formatInt(j));
    // The old spare column may now stand inside the sequence: the new last
    // column is the only spare, and it must be empty.
    for (int r = 0; r < g.Rows(); ++r)
        g.setCell(r, g.Cols() - 1, "");
    selectColumns(g, b + 1, b + 1);
    g.setRow(1);
    g.setCol(b + 1);
    s.vars.servosAtColumn = static_cast<std::int16_t>(b + 1);
    recomputeCumulativeTimes(s);
    repairInterpolationRow(s);
    s.setStatus("New cols number " + formatInt(b) + " to " + formatInt(b + a - 1) + " inserted");
}

void insertColumn(EditorState& s)
{
    Grid& g = s.grid;
    // A full sequence refuses before anything moves: the selection and the
    // clipboard stay as they are and the refusal stays on the status line.
    if (s.lastDataCol() >= kMaxSteps) {
        s.setStatus(kSequenceFull);
        return;
    }
    const int k = currentDataColumn(g);
    const int cols = g.Cols();
    const int r1 = g.SelStartRow(), r2 = g.SelEndRow(), c1 = g.SelStartCol(), c2 = g.SelEndCol();
    selectColumns(g, k, k);
    const std::string kept = clipboardText(s);
    putOnClipboard(s, g.Clip());
    insertBlockAtCurrentColumn(s);
    putOnClipboard(s, kept);
    if (g.Cols() == cols) {
        // insertBlockAtCurrentColumn refused and said why.
        g.select(r1, c1, r2, c2);
        return;
    }
    s.setStatus("New col number " + formatInt(k) + " inserted");
}

void deleteSelectedColumns(EditorState& s)
{
    Grid& g = s.grid;
    const int N = g.Cols();
    const int L = N - 2;
    const int k = currentDataColumn(g);
    int sCol = std::min(g.SelStartCol(), g.SelEndCol());
    int eCol = std::max(g.SelStartCol(), g.SelEndCol());
    sCol = std::max(1, sCol);
    if (eCol < L) {
        const int gap = eCol - sCol + 1;
        moveServosBetweenColumns(s, k, eCol + 1);
        selectColumns(g, eCol + 1, L);
        s.vars.cliptext = g.Clip();
        selectColumns(g, sCol, L - gap);
        g.setCols(N - gap - 1);
        g.setClip(s.vars.cliptext);
        g.setCols(g.Cols() + 1);
        selectColumns(g, sCol, sCol);
        g.setCol(sCol);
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
    g.setSelStartCol(sCol);
    if (eCol == N - 1)
        g.setSelEndCol(L);
    moveServosBetweenColumns(s, k, sCol - 1);
    g.setCols(sCol);
    g.setCols(sCol + 1);
    for (int r = 0; r < g.Rows(); ++r)
        g.setCell(r, g.Cols() - 1, "");
    s.vars.servosAtColumn = static_cast<std::int16_t>(g.Col());
    recomputeCumulativeTimes(s);
    repairInterpolationRow(s);
    s.setStatus("Old cols from " + formatInt(sCol) + " to the end deleted.");
}

void backspaceColumn(EditorState& s)
{
    Grid& g = s.grid;
    const int N = g.Cols();
    const int L = N - 2;
    // Column 0 is refused as column 1 is; the spare column counts as the last step.
    if (g.Col() < 2 || currentDataColumn(g) < 2) {
        s.setStatus("Cannot exclude col 1.");
        return;
    }
    const int k = g.Col();
    if (k <= L) {
        selectColumns(g, k, L);
        s.vars.cliptext = g.Clip();
        selectColumns(g, k - 1, L - 1);
        g.setClip(s.vars.cliptext);
    }
    g.setCols(N - 2);
    g.setCols(N - 1);
    selectColumns(g, k - 1, k - 1);
    s.vars.servosAtColumn = static_cast<std::int16_t>(g.Col());
    recomputeCumulativeTimes(s);
    repairInterpolationRow(s);
    s.setStatus("Old col " + formatInt(k - 1) + " excluded.");
}

} // namespace kalvor
