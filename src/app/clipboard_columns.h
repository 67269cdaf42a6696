#pragma once
// Moving cells through the clipboard and changing the number of steps by
// whole columns. Every command leaves the grid ending in one empty spare
// column, with headers numbered 1..n.
namespace kalvor {

struct EditorState;

void copyCells(EditorState& s);
void cutColumns(EditorState& s);
void pasteOverwriting(EditorState& s);
void pasteInserting(EditorState& s);
void insertBlockAtCurrentColumn(EditorState& s);

void insertColumn(EditorState& s);
void deleteSelectedColumns(EditorState& s);
void backspaceColumn(EditorState& s);

} // namespace kalvor
