#pragma once
// Where a window's frame goes on the desktop, worked out from rectangles
// alone: the screens' available areas (without panels), the main window's
// frame and the size of the window to place. Every window opens wholly on a
// screen; a tool window goes beside the main window where there is room.
#include <QRect>
#include <vector>

namespace kalvor::ui {

// `frame` unchanged when it lies wholly inside one of the screens; else
// moved (and shrunk, when it is larger) onto the screen it overlaps most, or
// onto the first screen when it overlaps none (a place kept from a larger or
// another monitor).
QRect fitOnScreens(const QRect& frame, const std::vector<QRect>& screens);

// A frame of `size` beside `main`, `gap` pixels away, on main's screen,
// clear of main and of the `others` (tool windows already open): to main's
// right, else its left, below, above; lined up with main's top (or left)
// edge, else just past one of the others on that side. Where none of these
// has room the frame covers main and the others as little as it can, still
// wholly on the screen.
QRect besideWindow(const QSize& size, const QRect& main, const std::vector<QRect>& screens,
                   const std::vector<QRect>& others = {}, int gap = 8);

} // namespace kalvor::ui
