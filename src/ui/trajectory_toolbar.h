#pragma once
// The Trajectories window's toolbar: the main window's Play from Current Step
// and Loop entries themselves, so their state and shortcuts are shared, and
// the sound track's offset.
namespace kalvor {
struct EditorState;
}

namespace kalvor::ui {

class MainWindow;
class TrajectoryWindow;

void addPlayToolBar(MainWindow& main, TrajectoryWindow& window, EditorState& session);

} // namespace kalvor::ui
