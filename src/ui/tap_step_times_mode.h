#pragma once
// Tools > Tap Step Times in the window: while the sound plays, the space bar
// taps and Esc ends; every other key and click waits, so that nothing edits
// the sequence under the tapping. The end of the sound ends it too. The dT
// row is then written as one undo step, "Tap Step Times".
namespace kalvor {
struct EditorState;
}

namespace kalvor::ui {

class MainWindow;

// Starts tapping from the current step; does nothing while tapping already.
void startTapStepTimes(MainWindow& main, EditorState& session);

} // namespace kalvor::ui
