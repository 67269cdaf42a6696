#pragma once
// Commands for a run without a window (kalvor-cli play): applying a
// configuration record and setting up the line before going On Line.
#include <string>
#include <vector>

#include "app/command_result.h"
#include "storage/config_file.h"

namespace kalvor {

struct EditorState;

// Applies the record's tables and captions, ending by opening its port. The
// reason on failure is why the record does not apply; nothing changes then.
CommandResult applyConfigurationRecord(EditorState& s, const ConfigRecord& record);

// Opens the configured port afresh at `baud`.
CommandResult reopenPortAtBaud(EditorState& s, int baud);

// Without a configuration: Comm `index` at `baud`.
CommandResult openCommPortAtBaud(EditorState& s, int index, int baud);

// Whether one of the openings above left the line open; the reason on
// failure is the device and the system's words, or empty when unknown.
CommandResult lineOpened(const EditorState& s);

// A step whose interpolation code was changed.
struct ChangedCode {
    int step;
    std::string before, after;
};

// A code other than 0..3 in the In row starts no move: export, play and plot
// would pass over the step without a word. When one is there, the In row is
// repaired as going On Line repairs it, and every step that changed is
// listed; an In row of known codes is left as it is.
std::vector<ChangedCode> repairUnknownCodes(EditorState& s);

// "step 3: 4 -> 1, step 7: 255 -> 0".
std::string describeChangedCodes(const std::vector<ChangedCode>& changed);

} // namespace kalvor
