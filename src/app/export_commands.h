#pragma once
// Export of the whole sequence's stream as ASCII code files: .A24 for 2400
// baud, .A96 for 9600 baud (either ending in any case), or both when the name
// has neither ending; both are then replaced together or not at all.
#include <string>

#include "app/command_result.h"

namespace kalvor {

struct EditorState;

// File > Export ASCII code...: asks for the name, then exportAsciiCode.
CommandResult askAndExportAscii(EditorState& s);

// Everything after the dialog, on a chosen name. Succeeds when every file was
// written; on failure the reason names the file and the cause, and every old
// file is as it was. A name that can only be a folder is refused. baudRate and
// the sequence are as before afterwards; outputStream is empty.
CommandResult exportAsciiCode(EditorState& s, const std::string& name);

} // namespace kalvor
