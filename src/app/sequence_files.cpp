#include "app/sequence_files.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/prompter.h"
#include "app/file_dialogs.h"
#include "app/editor_state.h"
#include "app/editor_trajectory.h"
#include "app/messages.h"
#include "app/modes.h"
#include "app/sound_commands.h"
#include "sequence/numbers.h"
#include "storage/atomic_file.h"
#include "storage/record_line.h"
#include "storage/windows1252.h"

namespace kalvor {

namespace {

constexpr const char* kDataFilter = "Kalvor files|*.KLV|All files|*.*";
constexpr const char* kCancelledReason = "no file chosen";

std::string titledWith(const std::string& path)
{
    return std::string(kMainTitle) + " - " + path;
}

// Recent Files learns of every open and save, whatever status follows it.
void noteDataFileInUse(EditorState& s, const std::string& path)
{
    s.view.dataFileInUse = path;
    ++s.view.dataFileUses;
    // However it was reached (dialog, Recent Files, a drop), the next data
    // dialog starts beside it.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (!folder.empty())
        s.lastDataFolder = folder;
}

// The status of an open, with what was said of its sound, and what the
// commands will say of the first cell that is not a number and how many more
// there are.
std::string openedStatus(const std::string& path, const std::string& soundNote,
                         const std::vector<GridBlockError>& notNumbers)
{
    std::string status = "Data file " + path + " Opened.";
    if (!soundNote.empty())
        status += " " + soundNote;
    if (notNumbers.empty())
        return status;
    status += " Warning: " + notANumberText(notNumbers.front());
    if (notNumbers.size() > 1)
        status += " (and " + formatInt(static_cast<long long>(notNumbers.size() - 1)) + " more cell" +
            (notNumbers.size() > 2 ? "s" : "") + " that are not numbers)";
    return status + ".";
}

CommandResult saveFailed(EditorState& s, std::string reason)
{
    selectServosColumn(s);
    s.setStatus("Data not saved.");
    return commandFailed(s, std::move(reason));
}

// Steps 2 and 3 of Save Data: the selection over every data column, then the
// whole record written to a temporary file renamed over `path`.
bool writeSequence(EditorState& s, const std::string& path, int* replaced, std::string* error)
{
    EditorGrid& g = s.grid;
    g.select(1, 1, 11, s.lastDataCol());
    const DataRecord record = dataRecordFromEditor(s);
    return writeFileAtomically(path, formatDataRecord(record, replaced), error);
}

// Steps 4 to 6 of Save Data; the status also counts characters the file
// could not hold. The sound track's file beside it follows the sequence.
CommandResult savedAs(EditorState& s, const std::string& path, int replaced, bool sameFile)
{
    selectServosColumn(s);
    s.view.saveDataAction.enabled = true;
    const std::string soundNote = saveSoundOfSequence(s, path, sameFile);
    s.setStatus("Data file " + path + " Saved." + replacedNote(replaced) + (soundNote.empty() ? "" : " " + soundNote));
    noteDataFileInUse(s, path);
    return commandSucceeded(s);
}

} // namespace

DataRecord dataRecordFromEditor(const EditorState& s)
{
    const EditorGrid& g = s.grid;
    DataRecord record;
    record.steps = s.lastDataCol();
    // The cells never hold a TAB or CR; should one slip in, it must not add a
    // cell or a line to the block.
    for (int r = 1; r <= kGridRows - 1; ++r) {
        if (r > 1)
            record.sequence += '\r';
        for (int c = 1; c <= record.steps; ++c) {
            if (c > 1)
                record.sequence += '\t';
            for (char ch : g.cell(r, c))
                if (ch != '\t' && ch != '\r')
                    record.sequence += ch;
        }
    }
    record.info = s.view.notes;
    return record;
}

FileDialogRequest openDataDialog()
{
    return FileDialogRequest{"Open data ...", kDataFilter, 1, "", false, "", ""};
}

FileDialogRequest saveDataDialog()
{
    return FileDialogRequest{"Save Data As...", kDataFilter, 1, "KLV", true, "", ""};
}

void selectServosColumn(EditorState& s)
{
    EditorGrid& g = s.grid;
    const int last = std::max(1, s.lastDataCol());
    s.vars.servosAtColumn = static_cast<std::int16_t>(std::clamp<int>(s.vars.servosAtColumn, 1, last));
    g.setSelectionStartColumn(s.vars.servosAtColumn);
    g.setSelectionEndColumn(s.vars.servosAtColumn);
    g.setCurrentColumn(s.vars.servosAtColumn);
}

void laySequenceRecord(EditorState& s, const DataRecord& record, const std::string& path)
{
    const int n = record.steps;
    EditorGrid& g = s.grid;

    goOffLine(s);
    s.view.notes = record.info;
    g.setColumnCount(n + 2);
    g.select(1, 1, 11, n + 1);
    g.setSelectionBlock(record.sequence);
    // A shrinking grid leaves a former data column as the spare one.
    for (int r = 0; r < g.rowCount(); ++r)
        g.setCell(r, n + 1, "");
    s.view.title = path.empty() ? std::string(kMainTitle) : titledWith(path);
    s.vars.dataFilePath = path;
    for (int c = 1; c <= n; ++c)
        g.setCell(0, c, formatInt(c));
    g.setSelectionStartColumn(1);
    g.setSelectionEndColumn(1);
    g.setCurrentRow(1);
    g.setCurrentColumn(1);
    // The servos' column must stay a data column of the new sequence.
    if (s.vars.servosAtColumn > n)
        s.vars.servosAtColumn = static_cast<std::int16_t>(n);
    if (s.vars.servosAtColumn < 1)
        s.vars.servosAtColumn = 1;
    s.view.saveDataAction.enabled = !path.empty();
}

CommandResult openSequenceFile(EditorState& s, const std::string& path)
{
    // The whole file is read and checked before anything changes.
    std::string why;
    const auto record = readDataRecord(path, &why);
    if (!record) {
        s.setStatus("Data not opened.");
        return commandFailed(s, why);
    }
    laySequenceRecord(s, *record, path);
    const std::string soundNote = readSoundOfSequence(s, path);
    s.setStatus(openedStatus(path, soundNote, cellsNotNumbers(record->sequence)));
    noteDataFileInUse(s, path);
    return commandSucceeded(s);
}

std::vector<GridBlockError> sequenceCellsNotNumbers(const EditorState& s)
{
    return cellsNotNumbers(wholeSequenceBlock(s));
}

void warnOfCellsNotNumbers(EditorState& s)
{
    const auto found = sequenceCellsNotNumbers(s);
    if (found.empty())
        return;
    // A box stays on the screen: beyond this many lines the rest is counted.
    constexpr std::size_t kListed = 15;
    std::string text = found.size() == 1 ? "This value is not a number" : "These values are not numbers";
    text += "; export, plot and play stop at them until they are mended:";
    for (std::size_t i = 0; i < found.size() && i < kListed; ++i)
        text += "\rstep " + formatInt(found[i].col) + ": " + badSequenceCell(found[i]);
    if (found.size() > kListed)
        text += "\rand " + formatInt(static_cast<long long>(found.size() - kListed)) + " more.";
    showMessage(s, MsgIcon::Exclamation, "Values that are not numbers", text);
}

CommandResult saveSequenceFileTo(EditorState& s, const std::string& path, int* replaced)
{
    int lost = 0;
    std::string why;
    if (!writeSequence(s, path, &lost, &why))
        return saveFailed(s, why);
    if (replaced)
        *replaced = lost;
    const bool sameFile = path == s.vars.dataFilePath;
    s.view.title = titledWith(path);
    s.vars.dataFilePath = path;
    return savedAs(s, path, lost, sameFile);
}

CommandResult askAndOpenSequence(EditorState& s)
{
    const auto path = askOpenPath(s, openDataDialog(), FileKind::Data);
    if (!path) {
        s.setStatus("Data not opened.");
        return commandFailed(s, kCancelledReason);
    }
    return openSequenceFile(s, *path);
}

CommandResult saveSequence(EditorState& s)
{
    const bool sameFile = !s.vars.dataFilePath.empty();
    if (s.vars.dataFilePath.empty()) {
        const auto path = askSavePath(s, saveDataDialog(), FileKind::Data);
        if (!path)
            return saveFailed(s, kCancelledReason);
        // The first save names the sequence before it writes.
        s.vars.dataFilePath = *path;
        s.view.title = titledWith(*path);
    }
    int lost = 0;
    std::string why;
    if (!writeSequence(s, s.vars.dataFilePath, &lost, &why))
        return saveFailed(s, why);
    return savedAs(s, s.vars.dataFilePath, lost, sameFile);
}

CommandResult saveSequenceAs(EditorState& s)
{
    const auto path = askSavePath(s, saveDataDialog(), FileKind::Data);
    if (!path)
        return saveFailed(s, kCancelledReason);
    return saveSequenceFileTo(s, *path);
}

void editNotes(EditorState& s, const std::string& text)
{
    s.view.notes = sanitizeInfoText(text);
}

} // namespace kalvor
