#pragma once
// The sequence file commands: Open Data, Save Data, Save Data As, and the
// notes box, between the window and the data file's record.
#include <string>
#include <vector>

#include "app/command_result.h"
#include "sequence/step_numbers.h"
#include "storage/data_file.h"

namespace kalvor {

struct EditorState;
struct FileDialogRequest;

// The record of what the window holds now: data columns 1..columnCount()-2 and the notes.
// Reads the cells directly; the grid is left alone.
DataRecord dataRecordFromEditor(const EditorState& s);

// The dialogs of the three commands.
FileDialogRequest openDataDialog();
FileDialogRequest saveDataDialog();

// Open Data on a chosen path: reads and checks the whole file first, then
// selects Off Line and lays it into the grid. On failure nothing changes and
// the status reads "Data not opened." and the reason is the reader's, which
// names what in the file is wrong. A file whose cells are not all numbers
// (a pasted "1.2.3" the program saved) still opens, nothing of it lost, and
// the status names the first such cell as export, plot and play will.
CommandResult openSequenceFile(EditorState& s, const std::string& path);

// The cells of the sequence in the grid that are not numbers, in the order
// the commands meet them (see cellsNotNumbers).
std::vector<GridBlockError> sequenceCellsNotNumbers(const EditorState& s);
// Lists every such cell in a message box, by step, row and value, so the
// user learns of them on opening rather than at a command; no box when
// there is none. The window's open commands call it.
void warnOfCellsNotNumbers(EditorState& s);
// The grid part of opening: selects Off Line, lays the record into the grid
// and names the sequence `path` (untitled when empty).
void laySequenceRecord(EditorState& s, const DataRecord& record, const std::string& path);

// Save Data As on a chosen path: writes the record through a temporary file,
// then names the sequence after the path. On failure the old file stays as it
// was, the name is unchanged and the status reads "Data not saved.".
// *replaced counts the characters that had to become '?'.
CommandResult saveSequenceFileTo(EditorState& s, const std::string& path, int* replaced = nullptr);

CommandResult askAndOpenSequence(EditorState& s);
CommandResult saveSequence(EditorState& s);
CommandResult saveSequenceAs(EditorState& s);

// The notes box changed: it keeps the text as it can be stored (see
// sanitizeInfoText). The widget should show s.view.notes back when it
// differs from what was typed.
void editNotes(EditorState& s, const std::string& text);

// Puts servosAtColumn back inside the data columns when the grid shrank under it,
// selects that column and makes it the current one; the selected rows stay.
void selectServosColumn(EditorState& s);

} // namespace kalvor
