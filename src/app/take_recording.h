#pragma once
// Record Take's motion: a count-in on the status line (the controls still
// drive the servos, so the performer can take the start), then at every slot
// of the line the eight positions the line has been given are sampled while
// the live commands go out, until Stop. It runs as a motion: it rests through
// EditorState::restUntil and ends on s.interrupted().
#include "app/command_result.h"
#include "app/record_take.h"
#include "live/live_drive.h"
#include "live/live_input.h"
#include "live/take.h"

namespace kalvor {

struct EditorState;

// A take may run this long at most; it then ends as if stopped.
inline constexpr double kLongestTakeSeconds = 600;

// "Recording... Stop ends the take."
inline constexpr const char* kRecordingStatus = "Recording... Stop ends the take.";

// Records into `take` (emptied first). Servos without a control hold, or
// with options.underSequence follow the sequence's stream from the current
// step; the sound track plays from that step when one is attached. Fails
// Off Line, on a sequence that cannot be played, when stopped during the
// count-in (nothing is kept) and when the line is lost; a take ended by Stop
// succeeds.
CommandResult recordTake(EditorState& s, LiveDrive& drive, LiveInput* input, Take& take,
                         const RecordTakeOptions& options);

} // namespace kalvor
