#pragma once
// Export of the whole sequence's stream as ASCII code files: .A24 for 2400
// baud, .A96 for 9600 baud, or both when the name has neither ending.
#include <string>

namespace kalvor {

struct EditorState;

// File > Export ASCII code...: asks for the name, then exportAsciiCode.
void askAndExportAscii(EditorState& s);

// Everything after the dialog, on a chosen name. Reports on the status line
// and returns whether every file was written; on failure *why, when given,
// names the file and the cause. baudRate and the sequence are as before
// afterwards; outputStream is empty.
bool exportAsciiCode(EditorState& s, const std::string& name, std::string* why = nullptr);

} // namespace kalvor
