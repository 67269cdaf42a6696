#pragma once
// Tools > "Record Take" in the core: a recorded take becomes grid steps,
// inserted after the current column or in place of the selected columns,
// as one edit ("Undo Record Take" when run as a step of that name). The
// recording itself (a count-in, then the eight positions of every slot of
// the line until Stop) is the player's; this takes its result.
#include <string>
#include <vector>

#include "app/command_result.h"
#include "live/take.h"

namespace kalvor {

struct EditorState;

inline constexpr const char* kRecordTakeCaption = "Record Take";

struct RecordTakeOptions {
    int tolerance = 2;      // units the steps' stream may stray from the take at any slot
    int countInSeconds = 3; // before the take starts
    // Servos without a control follow the sequence from the current step
    // ("Play sequence under the take"), instead of holding.
    bool underSequence = false;
};

// The status line during the count-in: "Recording in 3...".
std::string countInStatus(int secondsLeft);

// Where a take's steps go: in place of the selected columns when two or more
// whole steps are selected, otherwise after the current column.
struct TakePlace {
    int first = 1;    // first column replaced, or the column after the current one
    int replaced = 0; // columns taken out
    bool afterCurrent = true;
};
TakePlace takePlace(const EditorState& s);
// How many steps the sequence has room for at that place.
int roomForTake(const EditorState& s, const TakePlace& place);

// Lays the steps into the grid at the place. Inserted after the current
// column, a take that starts where that column stands continues it (the
// column's step becomes the take's first move); the column after the take
// keeps the move the current column had. In place of columns, the take's
// last column takes the last replaced column's move. Fails, changing
// nothing, when the sequence would pass 500 steps.
CommandResult insertTakeSteps(EditorState& s, const std::vector<TakeStep>& steps);

// The take reduced to steps at the options' tolerance and inserted. When
// they would not fit or would stray further, the user is told how many
// steps it needs and offered the smallest tolerance that works; Cancel
// keeps nothing.
CommandResult finishRecordTake(EditorState& s, const Take& take, const RecordTakeOptions& options = {});

// The smallest tolerance above `from` (up to 64 units) at which the take
// fits in `room` steps and holds; none when even 64 does not.
std::optional<int> toleranceThatFits(const Take& take, int from, int room);

} // namespace kalvor
