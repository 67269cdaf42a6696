#pragma once
// The session's undo history: what each command changed is noted after it
// ran; undo and redo put it back, and On Line the servos then go to the
// current column as a click on it would take them.
#include "app/edit_history.h"

namespace kalvor {

struct Session;

EditorState captureEditorState(const Session& s);
// Writes a state into the grid, the notes and the file name (with the
// window's title and Save Data, which follow the name).
void restoreEditorState(Session& s, const EditorState& state);

// A fresh history from what the session holds now; `saved` says whether that
// is what the file holds.
void startHistory(Session& s, bool saved);
// Notes what the command that just ran changed.
void recordEdit(Session& s, const EditLabel& label);

bool undoEdit(Session& s);
bool redoEdit(Session& s);

bool hasUnsavedChanges(const Session& s);
// The sequence and its notes were just written to the file.
void noteSaved(Session& s);

} // namespace kalvor
