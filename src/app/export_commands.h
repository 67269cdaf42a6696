#pragma once
// Export of the whole sequence's stream as ASCII code files: .A24 for 2400
// baud, .A96 for 9600 baud (either ending in any case), or both when the name
// has neither ending; both are then replaced together or not at all.
//
// An export runs in three parts so that its work may go to another thread:
// beginExport on the editor (the name checked, the work copied out),
// runExportWork on plain data (export_work.h), endExport on the editor again.
#include <optional>
#include <string>

#include "app/command_result.h"
#include "app/export_work.h"

namespace kalvor {

struct EditorState;

// File > Export ASCII code...: asks for the name, then exportAsciiCode.
CommandResult askAndExportAscii(EditorState& s);

// Everything after the dialog, on a chosen name, on this thread. Succeeds
// when every file was written; on failure the reason names the file and the
// cause, and every old file is as it was. A name that can only be a folder is
// refused. baudRate and the sequence are as before afterwards; outputStream
// is empty.
CommandResult exportAsciiCode(EditorState& s, const std::string& name);

// An export under way: its work and what the editor shows at its end.
struct ExportRequest {
    ExportWork work;
    std::string savedStatus;
};

// The export dialog alone: the chosen name, or nothing with the refusal
// already applied to s and put in *refused.
std::optional<std::string> askExportName(EditorState& s, CommandResult* refused);

// The name checked and the work copied from the grid. Nothing, with the
// refusal applied to s and put in *refused, for a name that cannot be
// exported to.
std::optional<ExportRequest> beginExport(EditorState& s, const std::string& name, CommandResult* refused);

// The outcome of the work shown: the status line ("Export cancelled." after
// a cancel), the selection back on the servos' column, the progress bar at 0.
CommandResult endExport(EditorState& s, const ExportRequest& request, const ExportOutcome& outcome);

inline constexpr const char* kExportCancelledStatus = "Export cancelled.";

} // namespace kalvor
