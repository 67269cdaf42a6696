#include "app/export_commands.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/command_result.h"
#include "app/editor_state.h"
#include "app/file_dialogs.h"
#include "app/playback_commands.h"
#include "motion/stream_generator.h"
#include "app/selection_stream.h"
#include "storage/atomic_file.h"
#include "storage/ini_text.h"
#include "storage/write_target.h"

namespace kalvor {

namespace {

const char* const kExportFilter = "2400/9600 baud Code|*.A*|2400 baud Code|*.A24|9600 baud Code|*.A96";

// Generation runs ahead of the disk in pieces of this size.
constexpr std::size_t kPieceBytes = 1u << 20;

// Rows 1..11 of every data column, the stream's source, generated at baud and
// written into file (which goes to path) followed by CR LF; putting it in
// place is the caller's. The stream goes to the file in pieces, never whole,
// on this thread: a second one gains nothing while the disk takes the bytes.
void writeStream(EditorState& s, int baud, AtomicFileWriter& file, const std::string& path)
{
    EditorGrid& g = s.grid;
    s.robot.baudRate = static_cast<std::int16_t>(baud);
    g.setSelectionStartRow(1);
    g.setSelectionEndRow(11);
    g.setSelectionStartColumn(1);
    g.setSelectionEndColumn(g.columnCount() - 2);
    const int ply = g.columnCount() - 2;

    struct ProgressReset {
        EditorState& s;
        ~ProgressReset() { s.view.progress = 0; }
    } reset{s};
    s.vars.outputStream.clear();
    const StreamPlan plan(parseSequenceBlock(g.selectionBlock()), ply, baud);
    plan.rethrowFault(); // a stream cut short is not saved

    // A full disk or a limit on file size shows before the stream is made.
    if (!file.reserve(plan.bytes() + 2))
        throw std::runtime_error(path + ": " + file.error());
    std::uint64_t at = 0;
    auto write = [&](const char* data, std::size_t size) {
        if (!file.writeAt(at, data, size))
            throw std::runtime_error(path + ": " + file.error());
        at += size;
    };
    double shown = -100;
    auto showProgress = [&](double) {
        const double pct = plan.bytes() ? 100.0 * static_cast<double>(at) / static_cast<double>(plan.bytes()) : 100.0;
        s.view.progress = pct;
        if (pct - shown >= 1.0) {
            shown = pct;
            s.pump();
        }
    };
    plan.generate(0, plan.moves(), kPieceBytes, write, showProgress);
    if (!file.writeAt(plan.bytes(), "\r\n", 2))
        throw std::runtime_error(path + ": " + file.error());
}

// One file of the export: its name and the rate its stream is made for.
struct ExportFile {
    std::string path;
    int baud;
    std::unique_ptr<AtomicFileWriter> writer;
};

[[noreturn]] void throwFileError(const ExportFile& f)
{
    throw std::runtime_error(f.path + ": " + f.writer->error());
}

// Every file is written before any is put in place, and they go in place
// together: a failure leaves all the old files, never a new .A24 beside an
// old .A96.
void exportFiles(EditorState& s, std::vector<ExportFile>& files)
{
    for (ExportFile& f : files) {
        f.writer = std::make_unique<AtomicFileWriter>(f.path);
        if (!f.writer->ok())
            throwFileError(f);
    }
    for (ExportFile& f : files)
        writeStream(s, f.baud, *f.writer, f.path);
    constexpr auto kDurability = AtomicFileWriter::Durability::Unsynced;
    const bool placed = files.size() == 1 ? files[0].writer->commit(kDurability)
                                          : commitTogether({files[0].writer.get(), files[1].writer.get()}, kDurability);
    if (!placed)
        for (const ExportFile& f : files)
            if (!f.writer->ok())
                throwFileError(f);
    if (!placed)
        throw std::runtime_error(files[0].path + ": not saved");
}

// The file name's ending, in any case: ".A24", ".A96" or neither.
std::string endingOf(const std::string& name)
{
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
    std::string().swap(s.vars.outputStream);
}

CommandResult abandonExport(EditorState& s, std::int16_t savedBaud, std::string reason)
{
    backToServoColumn(s);
    s.setStatus("Data not saved.");
    releaseStream(s);
    s.robot.baudRate = savedBaud;
    return commandFailed(s, std::move(reason));
}

} // namespace

CommandResult exportAsciiCode(EditorState& s, const std::string& name)
{
    const std::int16_t savedBaud = s.robot.baudRate;
    if (name.empty())
        return abandonExport(s, savedBaud, "no file name");
    // "." or "dir/" would give hidden files named ".A24" in that folder.
    if (namesAFolder(name))
        return abandonExport(s, savedBaud, name + ": a folder, not a file name");
    try {
        const std::string tail = endingOf(name);
        std::string status;
        std::vector<ExportFile> files;
        if (tail == ".a24") {
            files.push_back({name, 2400, nullptr});
            status = "ASC file for 2400 baud: " + name + " Saved.";
        } else if (tail == ".a96") {
            files.push_back({name, 9600, nullptr});
            status = "ASC file for 9600 baud: " + name + " Saved.";
        } else {
            files.push_back({name + ".A24", 2400, nullptr});
            files.push_back({name + ".A96", 9600, nullptr});
            status = "ASC files for 2400 and for 9600 baud: " + name + " Saved.";
        }
        exportFiles(s, files);
        s.setStatus(status);
    } catch (const StreamError& e) {
        return abandonExport(s, savedBaud, seqGenFailureReason(e, 1));
    } catch (const std::exception& e) {
        // The file that could not be written, and the system's reason.
        return abandonExport(s, savedBaud, e.what());
    }
    releaseStream(s);
    EditorGrid& g = s.grid;
    g.setSelectionStartRow(1);
    g.setSelectionEndRow(11);
    backToServoColumn(s);
    s.robot.baudRate = savedBaud;
    return commandSucceeded(s);
}

CommandResult askAndExportAscii(EditorState& s)
{
    const std::int16_t savedBaud = s.robot.baudRate;
    FileDialogRequest request;
    request.title = "Export ASCII code";
    request.filter = kExportFilter;
    request.filterIndex = 1;
    request.defaultExt.clear();
    request.confirmOverwrite = true;
    const auto name = askSavePath(s, request, FileKind::Export);
    if (!name)
        return abandonExport(s, savedBaud, "no file name chosen");
    return exportAsciiCode(s, *name);
}

} // namespace kalvor
