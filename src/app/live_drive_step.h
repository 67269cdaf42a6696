#pragma once
// Live drive on the open line: mapped controls move their servos at once.
// The window calls liveDriveStep every millisecond or two while no motion
// runs; it never waits. A command is taken from the drive only when the line
// has carried all but the command on the wire, so that what goes out is the
// control's position of now, not of a queue's worth of slots ago.
#include <array>

#include "live/live_drive.h"

namespace kalvor {

struct EditorState;

// Whether live controls may move the servos now: On Line, the port open,
// and no stream playing.
bool liveDriveAllowed(const EditorState& s);

// Each servo's position as last handed to the line; `fallback`'s where none
// was sent yet.
std::array<int, 8> handedOverPositions(const EditorState& s, const std::array<int, 8>& fallback);

// Whether any servo follows a control.
bool anyControl(const LiveMapping& mapping);

// Whether a command queued now would have at most `ahead` commands before
// it on the wire, everything queued before handed over (due bytes are
// handed over first). A lost line is given up and has no room.
bool lineHasRoom(EditorState& s, double now, int ahead);

// Hands due bytes to the line and, when it has room for the next slot,
// queues the drive's command for it. True when a command was queued. The
// servos then stand off the grid's columns, as after a stop.
bool liveDriveStep(EditorState& s, LiveDrive& drive, double now);

} // namespace kalvor
