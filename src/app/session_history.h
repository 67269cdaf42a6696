#pragma once
// The session's undo history: what each command changed is noted after it
// ran; undo and redo put it back, and On Line the servos then go to the
// current column as a click on it would take them.
#include "app/edit_history.h"

namespace kalvor {

struct EditorState;

EditorSnapshot captureEditorState(const EditorState& s);
// Writes a state into the grid, the notes and the file name (with the
// window's title and Save Data, which follow the name).
void restoreEditorState(EditorState& s, const EditorSnapshot& state);

// A fresh history from what the session holds now; `saved` says whether that
// is what the file holds.
void startHistory(EditorState& s, bool saved);
// Notes what the command that just ran changed.
void recordEdit(EditorState& s, const EditLabel& label);

bool undoEdit(EditorState& s);
bool redoEdit(EditorState& s);

bool hasUnsavedChanges(const EditorState& s);
// The sequence and its notes were just written to the file.
void noteSaved(EditorState& s);

} // namespace kalvor
