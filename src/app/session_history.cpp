#include "app/session_history.h"

#include <algorithm>
#include <array>
#include <string>

#include "app/editor_state.h"
#include "app/live_moves.h"
#include "app/editing.h"

namespace kalvor {

namespace {

GridCursor cursorOf(const EditorGrid& g)
{
    return {g.currentRow(),      g.currentColumn(),        g.selectionStartRow(),
            g.selectionEndRow(), g.selectionStartColumn(), g.selectionEndColumn()};
}

void placeCursor(EditorGrid& g, const GridCursor& c)
{
    g.setCurrentRow(std::clamp(c.row, 0, g.rowCount() - 1));
    g.setCurrentColumn(std::clamp(c.col, 0, g.columnCount() - 1));
    g.setSelectionStartRow(c.selStartRow);
    g.setSelectionEndRow(c.selEndRow);
    g.setSelectionStartColumn(c.selStartCol);
    g.setSelectionEndColumn(c.selEndCol);
}

using ServoTexts = std::array<std::string, kLastServoRow - kFirstServoRow + 1>;

ServoTexts servoTexts(const EditorGrid& g, int col)
{
    ServoTexts out;
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
        out[r - kFirstServoRow] = g.cell(r, col);
    return out;
}

// On Line the servos stand at the positions of servosAtColumn as it was before
// the undo. When the undo changed that column, or took it away, they first
// travel from where they stand to what the column now holds, so nothing
// jumps; then they go column by column to the current one, as for a click.
void followWithServos(EditorState& s, const ServoTexts& standing, const GridCursor& cursor)
{
    EditorGrid& g = s.grid;
    const int last = std::max(1, s.lastDataCol());
    auto& servoCol = s.vars.servosAtColumn;
    servoCol = static_cast<std::int16_t>(std::clamp<int>(servoCol, 1, last));
    if (!s.onLine())
        return;
    if (servoTexts(g, servoCol) != standing) {
        const int spare = s.spareCol();
        const ServoTexts kept = servoTexts(g, spare);
        for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
            g.setCell(r, spare, standing[r - kFirstServoRow]);
        moveServosBetweenColumns(s, spare, servoCol);
        for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
            g.setCell(r, spare, kept[r - kFirstServoRow]);
    }
    if (s.onLine())
        moveServosToColumn(s, std::clamp(cursor.col, 1, last));
    placeCursor(g, cursor);
}

bool step(EditorState& s, bool back)
{
    EditHistory& h = s.history;
    const std::string caption = back ? h.undoCaption() : h.redoCaption();
    EditorGrid& g = s.grid;
    const int servoCol = std::clamp<int>(s.vars.servosAtColumn, 1, std::max(1, g.columnCount() - 1));
    const ServoTexts standing = servoTexts(g, servoCol);
    const EditorSnapshot* state = back ? h.undo() : h.redo();
    if (!state)
        return false;
    const GridCursor cursor = state->cursor;
    restoreEditorState(s, *state);
    followWithServos(s, standing, cursor);
    refreshStepControls(s);
    s.setStatus((back ? "Undone: " : "Redone: ") + caption);
    return true;
}

} // namespace

EditorSnapshot captureEditorState(const EditorState& s)
{
    const EditorGrid& g = s.grid;
    EditorSnapshot st;
    for (int r = 0; r < kGridRows; ++r) {
        auto& row = st.rows[r];
        row.reserve(static_cast<std::size_t>(std::max(0, g.columnCount() - 1)));
        for (int c = 1; c < g.columnCount(); ++c)
            row.push_back(g.cell(r, c));
    }
    st.notes = s.view.notes;
    st.fileName = s.vars.dataFilePath;
    st.cursor = cursorOf(g);
    return st;
}

void restoreEditorState(EditorState& s, const EditorSnapshot& st)
{
    EditorGrid& g = s.grid;
    g.setColumnCount(st.cols());
    for (int r = 0; r < kGridRows; ++r)
        for (int c = 1; c < g.columnCount(); ++c)
            if (g.cell(r, c) != st.rows[r][c - 1])
                g.setCell(r, c, st.rows[r][c - 1]);
    placeCursor(g, st.cursor);
    s.view.notes = st.notes;
    if (s.vars.dataFilePath != st.fileName) {
        s.vars.dataFilePath = st.fileName;
        s.view.title = st.fileName.empty() ? std::string(kMainTitle) : std::string(kMainTitle) + " - " + st.fileName;
        s.view.saveDataAction.enabled = !st.fileName.empty();
    }
}

void startHistory(EditorState& s, bool saved)
{
    s.history.reset(captureEditorState(s), saved);
}

void recordEdit(EditorState& s, const EditLabel& label)
{
    s.history.record(captureEditorState(s), label);
}

bool undoEdit(EditorState& s)
{
    return step(s, true);
}

bool redoEdit(EditorState& s)
{
    return step(s, false);
}

bool hasUnsavedChanges(const EditorState& s)
{
    // An attached, detached or moved sound track is unsaved work too.
    return !s.history.atSavedState() || s.sound.changed;
}

void noteSaved(EditorState& s)
{
    // Anything a command left unnoted is an edit of its own; the save is not.
    recordEdit(s, {"Edit", ""});
    s.history.markSaved(s.vars.dataFilePath);
}

} // namespace kalvor
