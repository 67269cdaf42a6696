#pragma once
// What a command tells its caller: whether it did what was asked, the status
// text it leaves to show, and on failure why, in words a caller can put after
// its own ("Data not saved: " + reason). The window shows the status line;
// the command line decides by `succeeded` and prints the texts.
#include <string>

namespace kalvor {

struct EditorState;

struct CommandResult {
    bool succeeded = false;
    std::string status;
    std::string reason; // empty on success

    explicit operator bool() const { return succeeded; }
};

// The status line as the command leaves it, which the steps it ran may have
// written (a lost port, a stop, a refused move).
CommandResult commandSucceeded(const EditorState& s);
CommandResult commandFailed(const EditorState& s, std::string reason);

// Reasons that more than one command gives.
inline constexpr const char* kStoppedReason = "stopped on request";
inline constexpr const char* kLineFailedReason = "the serial line failed";
inline constexpr const char* kNotOnLineReason = "not On Line";

} // namespace kalvor
