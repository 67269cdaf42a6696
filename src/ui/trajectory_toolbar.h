#pragma once
// The Trajectories window's toolbar: the main window's Play from Current Step
// and Loop entries themselves, so their state and shortcuts are shared.
namespace kalvor::ui {

class MainWindow;
class TrajectoryWindow;

void addPlayToolBar(MainWindow& main, TrajectoryWindow& window);

} // namespace kalvor::ui
