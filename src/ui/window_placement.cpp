/*
 * Places windows using rectangle arithmetic alone, with no widgets involved. fitOnScreens keeps a
 * frame that lies inside some screen, and otherwise clamps it onto the screen it overlaps most.
 * besideWindow builds an ordered list of spots around the main window and takes the first that is
 * on the screen and clear of every taken frame. Failing that, it tries each spot slid onto the
 * screen, and then the clamped spot that covers the least area.
 */
#include "ui/window_placement.h"

#include <algorithm>

namespace kalvor::ui {

namespace {

long long area(const QRect& r)
{
    // An empty rectangle counts as 0, so screens that don't meet the frame don't score.
    return r.isEmpty() ? 0 : static_cast<long long>(r.width()) * r.height();
}

// The screen `frame` overlaps most; the first when it overlaps none.
QRect screenFor(const QRect& frame, const std::vector<QRect>& screens)
{
    // This reads screens.front(), so callers must return first on an empty list.
    QRect best = screens.front();
    long long bestArea = 0;
    for (const QRect& s : screens) {
        const long long a = area(s.intersected(frame));
        if (a > bestArea) {
            best = s;
            bestArea = a;
        }
    }
    return best;
}

// Moved (and shrunk) into `screen`.
QRect clampInto(QRect frame, const QRect& screen)
{
    frame.setWidth(std::min(frame.width(), screen.width()));
    frame.setHeight(std::min(frame.height(), screen.height()));
    // Once shrunk, the width is at most the screen's, so the clamp's upper bound is never below
    // its lower. On a screen from 0 to 1919, an 800-wide frame at 1500 moves to 1120.
    frame.moveLeft(std::clamp(frame.left(), screen.left(), screen.right() - frame.width() + 1));
    frame.moveTop(std::clamp(frame.top(), screen.top(), screen.bottom() - frame.height() + 1));
    return frame;
}

} // namespace

QRect fitOnScreens(const QRect& frame, const std::vector<QRect>& screens)
{
    if (screens.empty())
        return frame;
    for (const QRect& s : screens)
        if (s.contains(frame))
            return frame;
    return clampInto(frame, screenFor(frame, screens));
}

QRect besideWindow(const QSize& size, const QRect& main, const std::vector<QRect>& screens,
                   const std::vector<QRect>& others, int gap)
{
    if (screens.empty())
        return {main.topRight() + QPoint(gap + 1, 0), size};
    const QRect screen = screenFor(main, screens);
    std::vector<QRect> taken = {main};
    for (const QRect& o : others)
        if (!o.isEmpty())
            taken.push_back(o);
    auto clear = [&](const QRect& c) {
        return screen.contains(c) &&
            std::none_of(taken.begin(), taken.end(), [&](const QRect& t) { return t.intersects(c); });
    };

    // Each side of main, first lined up with main, then just past each other window.
    std::vector<QRect> candidates;
    // For example, with main's right edge at 999 and a gap of 8, the right-hand spot starts at x =
    // 1008.
    const int right = main.right() + 1 + gap, left = main.left() - gap - size.width();
    const int below = main.bottom() + 1 + gap, above = main.top() - gap - size.height();
    // The order is right, then left, then below, then above; each side tries main's edge first,
    // then a spot just past each other window.
    for (int x : {right, left}) {
        candidates.emplace_back(QPoint(x, main.top()), size);
        for (const QRect& o : others)
            candidates.emplace_back(QPoint(x, o.bottom() + 1 + gap), size);
    }
    for (int y : {below, above}) {
        candidates.emplace_back(QPoint(main.left(), y), size);
        for (const QRect& o : others)
            candidates.emplace_back(QPoint(o.right() + 1 + gap, y), size);
    }
    for (const QRect& c : candidates)
        if (clear(c))
            return c;
    // Slid into the screen along the side, where that keeps it clear.
    for (const QRect& c : candidates)
        if (clear(clampInto(c, screen)))
            return clampInto(c, screen);

    // No room: on the screen, covering as little of the others as can be.
    QRect best;
    // -1 means nothing chosen yet, so the first candidate is always taken; on a tie the earlier
    // candidate stays.
    long long bestCover = -1;
    for (const QRect& c : candidates) {
        const QRect on = clampInto(c, screen);
        long long cover = 0;
        for (const QRect& t : taken)
            cover += area(on.intersected(t));
        if (bestCover < 0 || cover < bestCover) {
            best = on;
            bestCover = cover;
        }
    }
    return best;
}

} // namespace kalvor::ui
