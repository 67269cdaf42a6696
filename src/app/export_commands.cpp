/*
 * Prepares an ASCII-code export from the editor, runs it and shows its outcome. beginExport checks
 * the name, picks one or two target files by its ending, selects every data column and copies the
 * grid's block into the work. runExportWork then writes the files, and endExport frees the stream,
 * zeroes the progress, puts the selection back on the servos' column and sets the status.
 * askExportName and askAndExportAscii put the save dialog in front. Every refusal goes through
 * abandonExport, so the editor is always left the same way.
 */
#include "app/export_commands.h"

#include <utility>

#include "app/command_result.h"
#include "app/editor_state.h"
#include "app/file_dialogs.h"
#include "app/playback_commands.h"
#include "storage/ini_text.h"
#include "storage/write_target.h"

namespace kalvor {

namespace {

const char* const kExportFilter = "2400/9600 baud Code|*.A*|2400 baud Code|*.A24|9600 baud Code|*.A96";

// The file name's ending, in any case: ".A24", ".A96" or neither.
std::string endingOf(const std::string& name)
{
    // A name of four characters or fewer has no ending counted: ".A24" alone gives an empty
    // string, so it is exported as ".A24.A24" and ".A24.A96".
    return name.size() > 4 ? lowered(name.substr(name.size() - 4)) : std::string();
}

// The current column and the selected columns return to the servos' column.
void backToServoColumn(EditorState& s)
{
    EditorGrid& g = s.grid;
    const int col = s.vars.servosAtColumn;
    g.setSelectionStartColumn(col);
    g.setSelectionEndColumn(col);
    g.setCurrentColumn(col);
}

void releaseStream(EditorState& s)
{
    // Swapping with an empty temporary gives the buffer's memory back as well, where clear() would
    // keep its capacity.
    std::string().swap(s.vars.outputStream);
}

// The selection, status, stream and progress are reset before commandFailed, so the failed result
// sees the editor already restored.
CommandResult abandonExport(EditorState& s, const std::string& status, std::string reason)
{
    backToServoColumn(s);
    s.setStatus(status);
    releaseStream(s);
    s.view.progress = 0;
    return commandFailed(s, std::move(reason));
}

} // namespace

std::optional<ExportRequest> beginExport(EditorState& s, const std::string& name, CommandResult* refused)
{
    auto refuse = [&](std::string reason) {
        // The refusal is applied to s even when the caller passes no refused pointer.
        const CommandResult r = abandonExport(s, "Data not saved.", std::move(reason));
        if (refused)
            *refused = r;
        return std::nullopt;
    };
    if (name.empty())
        return refuse("no file name");
    // "." or "dir/" would give hidden files named ".A24" in that folder.
    if (namesAFolder(name))
        return refuse(name + ": a folder, not a file name");

    ExportRequest r;
    const std::string tail = endingOf(name);
    // endingOf lowers the case, so "x.A24" and "x.a24" both give one 2400 baud file.
    if (tail == ".a24") {
        r.work.files.push_back({name, 2400});
        r.savedStatus = "ASC file for 2400 baud: " + name + " Saved.";
    } else if (tail == ".a96") {
        r.work.files.push_back({name, 9600});
        r.savedStatus = "ASC file for 9600 baud: " + name + " Saved.";
    } else {
        // "walk" gives walk.A24 and walk.A96, and "walk.txt" gives walk.txt.A24 and walk.txt.A96.
        r.work.files.push_back({name + ".A24", 2400});
        r.work.files.push_back({name + ".A96", 9600});
        r.savedStatus = "ASC files for 2400 and for 9600 baud: " + name + " Saved.";
    }
    // Every data column is selected from here on; the rows stay 1..11.
    EditorGrid& g = s.grid;
    g.setSelectionStartRow(1);
    g.setSelectionEndRow(11);
    g.setSelectionStartColumn(1);
    g.setSelectionEndColumn(g.columnCount() - 2);
    // The same count serves as the last selected column and as ply, which holds because data
    // columns start at 1.
    r.work.ply = g.columnCount() - 2;
    r.work.block = g.selectionBlock();
    // The work carries its own copy of the block, so the stream can be emptied before any file is
    // made.
    releaseStream(s);
    return r;
}

CommandResult endExport(EditorState& s, const ExportRequest& request, const ExportOutcome& outcome)
{
    switch (outcome.kind) {
    case ExportOutcome::Kind::Saved:
        releaseStream(s);
        s.view.progress = 0;
        backToServoColumn(s);
        s.setStatus(request.savedStatus);
        return commandSucceeded(s);
    case ExportOutcome::Kind::Cancelled: return abandonExport(s, kExportCancelledStatus, "cancelled");
    case ExportOutcome::Kind::Failed: break;
    }
    // A generator fault is reported ahead of the plain reason.
    if (outcome.streamError)
        return abandonExport(s, "Data not saved.", seqGenFailureReason(*outcome.streamError, 1));
    return abandonExport(s, "Data not saved.", outcome.reason);
}

CommandResult exportAsciiCode(EditorState& s, const std::string& name)
{
    CommandResult refused;
    const std::optional<ExportRequest> request = beginExport(s, name, &refused);
    if (!request)
        return refused;
    // On this thread the window follows through the pump, now and then.
    double shown = -100;
    // With a null cancel flag, this run cannot be cancelled.
    const ExportOutcome outcome = runExportWork(request->work, nullptr, [&](ExportStage, double pct) {
        s.view.progress = pct;
        if (pct - shown >= 1.0) {
            shown = pct;
            s.pump();
        }
    });
    return endExport(s, *request, outcome);
}

std::optional<std::string> askExportName(EditorState& s, CommandResult* refused)
{
    FileDialogRequest request;
    request.title = "Export ASCII code";
    request.filter = kExportFilter;
    request.filterIndex = 1;
    // With no default ending, a bare name reaches beginExport unchanged and yields both files.
    request.defaultExt.clear();
    request.confirmOverwrite = true;
    auto name = askSavePath(s, request, FileKind::Export);
    if (!name) {
        const CommandResult r = abandonExport(s, "Data not saved.", "no file name chosen");
        if (refused)
            *refused = r;
    }
    return name;
}

CommandResult askAndExportAscii(EditorState& s)
{
    CommandResult refused;
    const auto name = askExportName(s, &refused);
    if (!name)
        return refused;
    return exportAsciiCode(s, *name);
}

} // namespace kalvor
