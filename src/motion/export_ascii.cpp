/*
 * Writes the grid's step data as a baud-specific byte stream to one or two files, picked by the
 * name's ending: ".A24" for 2400 baud, ".A96" for 9600, anything else both, with those endings
 * appended. For each file, generateAll selects the data and runs SeqGen at that baud, then
 * writeStream saves the stream. Every path ends by freeing the stream, putting the selection back
 * on the servo column and restoring the saved baud rate.
 */
#include "motion/export_ascii.h"

#include <stdexcept>

#include "app/file_dialogs.h"
#include "app/session.h"
#include "motion/playback.h"
#include "motion/seqgen.h"
#include "storage/atomic_file.h"

namespace kalvor {

namespace {

const char* const kExportFilter = "2400/9600 baud Code|*.A*|2400 baud Code|*.A24|9600 baud Code|*.A96";

// Rows 1..11 of every data column, the stream's source.
void generateAll(Session& s, int baud)
{
    Grid& g = s.Grid1;
    // The session's baud rate is overwritten here; the callers restore it afterwards.
    s.vars.BaudRate = static_cast<std::int16_t>(baud);
    g.setSelStartRow(1);
    g.setSelEndRow(11);
    g.setSelStartCol(1);
    g.setSelEndCol(g.Cols() - 2);
    SeqGen(s, g.Clip(), g.Cols() - 2);
}

// The stream followed by CR LF. The generator leaves room for the two bytes,
// so even a long stream is not copied.
void writeStream(Session& s, const std::string& path)
{
    std::string& out = s.vars.OutputStream;
    // The CR LF is removed again whether or not the write succeeded, before any throw, so the
    // stream is left as generated.
    out += "\r\n";
    std::string error;
    const bool ok = writeFileAtomically(path, out, &error);
    out.resize(out.size() - 2);
    if (!ok)
        throw std::runtime_error(path + ": " + error);
}

// The current column and the selected columns return to the servos' column.
void backToServoColumn(Session& s)
{
    Grid& g = s.Grid1;
    const int col = s.vars.ServoColumn;
    g.setSelStartCol(col);
    g.setSelEndCol(col);
    g.setCol(col);
}

void releaseStream(Session& s)
{
    // Swapping with an empty string also gives back the stream's capacity, which clear() would
    // keep.
    std::string().swap(s.vars.OutputStream);
}

void failed(Session& s, std::int16_t savedBaud)
{
    backToServoColumn(s);
    s.setStatus("Data not saved.");
    releaseStream(s);
    s.vars.BaudRate = savedBaud;
}

} // namespace

bool exportAscii(Session& s, const std::string& name, std::string* why)
{
    const std::int16_t savedBaud = s.vars.BaudRate;
    try {
        if (name.empty())
            throw std::runtime_error("no file name");
        // The match is exact and case-sensitive: "walk.a24" falls through to the last branch and
        // writes "walk.a24.A24" and "walk.a24.A96".
        const std::string tail = name.size() > 4 ? name.substr(name.size() - 4) : name;
        std::string status;
        if (tail == ".A24") {
            generateAll(s, 2400);
            writeStream(s, name);
            status = "ASC file for 2400 baud: " + name + " Saved.";
        } else if (tail == ".A96") {
            generateAll(s, 9600);
            writeStream(s, name);
            status = "ASC file for 9600 baud: " + name + " Saved.";
        } else {
            generateAll(s, 2400);
            writeStream(s, name + ".A24");
            // The 9600 baud run replaces the stream, so the 2400 baud file must already be
            // written.
            generateAll(s, 9600);
            writeStream(s, name + ".A96");
            status = "ASC files for 2400 and for 9600 baud: " + name + " Saved.";
        }
        s.setStatus(status);
    } catch (const SeqGenError& e) {
        if (why)
            *why = seqGenFailureReason(e, 1);
        failed(s, savedBaud);
        return false;
    } catch (const std::exception& e) {
        if (why)
            *why = e.what();
        failed(s, savedBaud);
        return false;
    }
    // Only the success path also resets the row selection to 1..11.
    releaseStream(s);
    Grid& g = s.Grid1;
    g.setSelStartRow(1);
    g.setSelEndRow(11);
    backToServoColumn(s);
    s.vars.BaudRate = savedBaud;
    return true;
}

void mnuExport_ASCII_Click(Session& s)
{
    const std::int16_t savedBaud = s.vars.BaudRate;
    FileDialogRequest request;
    request.title = "Export ASCII code";
    request.filter = kExportFilter;
    request.filterIndex = 1;
    request.defaultExt.clear();
    request.confirmOverwrite = true;
    const auto name = askSavePath(s, request, FileKind::Export);
    // A cancelled dialog is reported like a failed export.
    if (!name) {
        failed(s, savedBaud);
        return;
    }
    // The result and reason are not used here; the outcome shows only in the status text.
    exportAscii(s, *name);
}

} // namespace kalvor
