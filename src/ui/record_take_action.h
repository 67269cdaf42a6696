#pragma once
// Tools > "Record Take" (Ctrl+R, and a button on the Trajectories window's
// toolbar). Recording belongs to the player, which samples the line at
// every slot: it hands this its hooks, and its finished take to keepTake.
#include <functional>

#include "app/record_take.h"

class QAction;
class QSettings;

namespace kalvor {
struct EditorState;
} // namespace kalvor

namespace kalvor::ui {

class MainWindow;

struct TakeRecorderHooks {
    // Whether a take can be recorded now (On Line, nothing playing, a
    // control mapped). Without it the entry stays disabled.
    std::function<bool()> available;
    // Count-in, then record until Stop; the take comes back to keepTake.
    std::function<void(const RecordTakeOptions&)> start;
};

// The options are read from `settings` (Live Controls... sets them) when the
// entry is used; without settings the defaults hold.
QAction* installRecordTake(MainWindow& window, TakeRecorderHooks hooks, QSettings* settings = nullptr);

// The take reduced and laid into the grid as one undo step, "Record Take".
void keepTake(MainWindow& window, EditorState& s, const Take& take, const RecordTakeOptions& options = {});

} // namespace kalvor::ui
