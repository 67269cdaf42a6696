#pragma once
// What the subcommands share: how failures are told, the terminal's answer to
// message boxes, checks of names given on the command line.
#include <optional>
#include <string>

#include "app/command_result.h"
#include "app/prompter.h"

namespace kalvor {
struct EditorState;
}

namespace kalvor::cli {

// "kalvor-cli: MESSAGE" on standard error; returns exit status 1.
int fail(const std::string& message);

// The error texts of the readers name the file already when the file itself
// could not be read; a content error gets the file put in front.
std::string aboutFile(const std::string& what, const std::string& path, const std::string& error);

// Open Data's failure, in the reader's words about the file.
int openFailed(const std::string& path, const CommandResult& opened);

// After opening a sequence: an In row holding codes other than 0..3 is
// repaired as going On Line does, and the steps changed are told on standard
// error, so that no step is passed over without a word.
void repairAndTellUnknownCodes(EditorState& s);

// Why `path` cannot be written as an output file, or nothing when it can be
// tried: only a regular file (or a name not yet taken) is written; a folder,
// FIFO, device or socket is refused with its kind, before any work is done.
std::optional<std::string> outputRefusal(const std::string& path);

// A baud rate given on the command line: a whole number in 50..32767.
std::optional<int> parseBaud(const std::string& text);

// Message boxes go to standard error and take their default answer; file
// dialogs are never wanted here and count as Cancel. Questions get Cancel
// without being printed: the command that asked says what it refused. The
// port's box is left to the caller too, which names the device and reason.
class TerminalPrompter : public Prompter {
public:
    MsgAnswer messageBox(const MessageBoxRequest& r) override;
    std::optional<std::string> openFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> saveFile(const FileDialogRequest&) override { return std::nullopt; }
};

} // namespace kalvor::cli
