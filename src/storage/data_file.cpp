#include "storage/data_file.h"

#include <algorithm>

#include "app/prompter.h"
#include "app/file_dialogs.h"
#include "app/editor_state.h"
#include "app/modes.h"
#include "sequence/numbers.h"
#include "storage/atomic_file.h"
#include "storage/record_line.h"
#include "storage/windows1252.h"

namespace kalvor {

namespace {

constexpr const char* kDataFilter = "Kalvor files|*.KLV|All files|*.*";

bool setError(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

bool usableCell(std::string_view cell, bool timeRow)
{
    for (char c : cell) {
        const bool ok =
            (c >= '0' && c <= '9') || c == '.' || c == '\n' || (timeRow && (c == 'E' || c == '+' || c == '-'));
        if (!ok)
            return false;
    }
    return true;
}

std::string titledWith(const std::string& path)
{
    return std::string(kMainTitle) + " - " + path;
}

void saveFailed(EditorState& s)
{
    selectServosColumn(s);
    s.setStatus("Data not saved.");
}

// Steps 2 and 3 of Save Data: the selection over every data column, then the
// whole record written to a temporary file renamed over `path`.
bool writeSequence(EditorState& s, const std::string& path, int* replaced)
{
    Grid& g = s.grid;
    g.select(1, 1, 11, s.lastDataCol());
    const DataRecord record = dataRecordFromEditor(s);
    return writeFileAtomically(path, formatDataRecord(record, replaced));
}

// Steps 4 to 6 of Save Data; the status also counts characters the file
// could not hold.
void savedAs(EditorState& s, const std::string& path, int replaced)
{
    selectServosColumn(s);
    s.view.mnuSave.enabled = true;
    s.setStatus("Data file " + path + " Saved." + replacedNote(replaced));
}

} // namespace

std::optional<std::string> layOutSequenceBlock(int steps, std::string_view block, std::string* error)
{
    if (steps < 1 || steps > kMaxSteps) {
        setError(error, "step count " + std::to_string(steps) + " outside 1.." + std::to_string(kMaxSteps));
        return std::nullopt;
    }
    std::string out;
    out.reserve(block.size() + static_cast<std::size_t>(steps) * kGridRows);
    std::size_t pos = 0; // start of the next line; past the end once the block is used up
    for (int line = 1; line <= kGridRows - 1; ++line) {
        if (line > 1)
            out += '\r';
        int cells = 0;
        if (pos <= block.size()) {
            const std::size_t lineEnd = std::min(block.find('\r', pos), block.size());
            const std::string_view text = block.substr(pos, lineEnd - pos);
            pos = lineEnd + 1;
            std::size_t cellStart = 0;
            while (cellStart <= text.size()) {
                const std::size_t cellEnd = std::min(text.find('\t', cellStart), text.size());
                const std::string_view cell = text.substr(cellStart, cellEnd - cellStart);
                if (++cells > steps) {
                    setError(error,
                             "line " + std::to_string(line) + " holds more than " + std::to_string(steps) + " cells");
                    return std::nullopt;
                }
                if (!usableCell(cell, line == 3)) {
                    setError(error,
                             "cell " + std::to_string(cells) + " of line " + std::to_string(line) + " is not a number");
                    return std::nullopt;
                }
                if (cells > 1)
                    out += '\t';
                out += cell;
                cellStart = cellEnd + 1;
            }
        }
        // Cells the block does not reach are empty.
        out.append(static_cast<std::size_t>(steps - std::max(cells, 1)), '\t');
    }
    return out;
}

std::optional<DataRecord> parseDataRecord(std::string_view bytes, std::string* error)
{
    RecordReader reader(bytes);
    DataRecord record;
    std::string sequence;
    std::string info;
    if (!reader.number(record.steps) || !reader.text(sequence, false) || !reader.text(info, true) || !reader.end()) {
        setError(error, reader.error());
        return std::nullopt;
    }
    const auto laidOut = layOutSequenceBlock(record.steps, sequence, error);
    if (!laidOut)
        return std::nullopt;
    record.sequence = fromWindows1252(*laidOut);
    record.info = fromWindows1252(info);
    return record;
}

std::optional<DataRecord> readDataRecord(const std::string& path, std::string* error)
{
    std::string bytes;
    if (!readWholeFile(path, bytes, error))
        return std::nullopt;
    return parseDataRecord(bytes, error);
}

std::string formatDataRecord(const DataRecord& record, int* replaced)
{
    int lostSequence = 0;
    int lostInfo = 0;
    std::string out = formatInt(record.steps);
    out += ",\"";
    out += toWindows1252(replaceQuotes(record.sequence), &lostSequence);
    out += "\",\"";
    out += toWindows1252(replaceQuotes(record.info), &lostInfo);
    out += '"';
    out += kRecordEnd;
    if (replaced)
        *replaced = lostSequence + lostInfo;
    return out;
}

DataRecord dataRecordFromEditor(const EditorState& s)
{
    const Grid& g = s.grid;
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
    record.info = s.view.txtInfo;
    return record;
}

FileDialogRequest openDataDialog()
{
    return FileDialogRequest{"Open data ...", kDataFilter, 1, "", false, ""};
}

FileDialogRequest saveDataDialog()
{
    return FileDialogRequest{"Save Data As...", kDataFilter, 1, "KLV", true, ""};
}

void selectServosColumn(EditorState& s)
{
    Grid& g = s.grid;
    const int last = std::max(1, s.lastDataCol());
    s.vars.servosAtColumn = static_cast<std::int16_t>(std::clamp<int>(s.vars.servosAtColumn, 1, last));
    g.setSelStartCol(s.vars.servosAtColumn);
    g.setSelEndCol(s.vars.servosAtColumn);
    g.setCol(s.vars.servosAtColumn);
}

bool openSequenceFile(EditorState& s, const std::string& path)
{
    // The whole file is read and checked before anything changes.
    const auto record = readDataRecord(path);
    if (!record) {
        s.setStatus("Data not opened.");
        return false;
    }
    const int n = record->steps;
    Grid& g = s.grid;

    goOffLine(s);
    s.view.txtInfo = record->info;
    g.setCols(n + 2);
    g.select(1, 1, 11, n + 1);
    g.setClip(record->sequence);
    // A shrinking grid leaves a former data column as the spare one.
    for (int r = 0; r < g.Rows(); ++r)
        g.setCell(r, n + 1, "");
    s.view.title = titledWith(path);
    s.vars.dataFilePath = path;
    for (int c = 1; c <= n; ++c)
        g.setCell(0, c, formatInt(c));
    g.setSelStartCol(1);
    g.setSelEndCol(1);
    g.setRow(1);
    g.setCol(1);
    // The servos' column must stay a data column of the new sequence.
    if (s.vars.servosAtColumn > n)
        s.vars.servosAtColumn = static_cast<std::int16_t>(n);
    if (s.vars.servosAtColumn < 1)
        s.vars.servosAtColumn = 1;
    s.view.mnuSave.enabled = true;
    s.setStatus("Data file " + path + " Opened.");
    return true;
}

bool saveSequenceFileTo(EditorState& s, const std::string& path, int* replaced)
{
    int lost = 0;
    if (!writeSequence(s, path, &lost)) {
        saveFailed(s);
        return false;
    }
    if (replaced)
        *replaced = lost;
    s.view.title = titledWith(path);
    s.vars.dataFilePath = path;
    savedAs(s, path, lost);
    return true;
}

void askAndOpenSequence(EditorState& s)
{
    const auto path = askOpenPath(s, openDataDialog(), FileKind::Data);
    if (!path) {
        s.setStatus("Data not opened.");
        return;
    }
    openSequenceFile(s, *path);
}

void saveSequence(EditorState& s)
{
    if (s.vars.dataFilePath.empty()) {
        const auto path = askSavePath(s, saveDataDialog(), FileKind::Data);
        if (!path) {
            saveFailed(s);
            return;
        }
        // The first save names the sequence before it writes.
        s.vars.dataFilePath = *path;
        s.view.title = titledWith(*path);
    }
    int lost = 0;
    if (!writeSequence(s, s.vars.dataFilePath, &lost)) {
        saveFailed(s);
        return;
    }
    savedAs(s, s.vars.dataFilePath, lost);
}

void saveSequenceAs(EditorState& s)
{
    const auto path = askSavePath(s, saveDataDialog(), FileKind::Data);
    if (!path) {
        saveFailed(s);
        return;
    }
    saveSequenceFileTo(s, *path);
}

void editNotes(EditorState& s, const std::string& text)
{
    s.view.txtInfo = sanitizeInfoText(text);
}

} // namespace kalvor
