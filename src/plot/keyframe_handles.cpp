/*
 * Places each servo's square keyframe handle at each step column, draws the handles, and finds the
 * handle or step line under a pointer. handleCentre maps a keyframe value to a point and
 * handlesShown decides per column whether handles appear. handleAt and paintKeyframes both apply
 * these two, so a handle can only be hit where it is drawn. Columns count from 1 and servos from 0
 * to 7. The hit tests scan only the columns near the pointer and stop at the first one past it.
 */
#include "plot/keyframe_handles.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "motion/trajectory.h"

namespace kalvor::plot {

namespace {

// Handles closer together than this would hide the curves under them.
constexpr double kMinSpacing = 9;
// Half the side of a handle's square; the selected handle gets two pixels more.
constexpr double kRadius = 3.5;

// Keyframes exist only for a trajectory with no failure, at least one step and at least one
// keyframe row per step.
bool hasKeyframes(const Trajectory& t, const PlotState& st)
{
    return t.failure().empty() && t.steps() >= 1 && static_cast<int>(st.keyframes.size()) >= t.steps();
}

} // namespace

bool handlesShown(const PlotGeometry& g, const Trajectory& t, const PlotState& st, int col)
{
    if (col == st.selectedCol && st.selectedServo >= 0)
        return true;
    const double x = g.xOf(t.columnSlot(col));
    // Stays at 1e9 when a column has no neighbour on either side, so a lone step always shows its
    // handles. For example, steps at x 100, 105 and 120 give the middle one a gap of 5, which is
    // under kMinSpacing, so its handles are hidden.
    double gap = 1e9;
    if (col > 1)
        gap = std::min(gap, x - g.xOf(t.columnSlot(col - 1)));
    if (col < t.steps())
        gap = std::min(gap, g.xOf(t.columnSlot(col + 1)) - x);
    return gap >= kMinSpacing;
}

QPointF handleCentre(const PlotGeometry& g, const Trajectory& t, const PlotState& st, int servo, int col)
{
    if (col < 1 || col > static_cast<int>(st.keyframes.size()) || servo < 0 || servo > 7)
        return {};
    const int v = st.keyframes[static_cast<std::size_t>(col - 1)][static_cast<std::size_t>(servo)];
    // Values outside 0..255 are drawn on the nearest edge of the value range.
    return {g.xOf(t.columnSlot(col)), g.yOf(std::clamp(v, 0, 255))};
}

HandleHit handleAt(const PlotGeometry& g, const Trajectory& t, const PlotState& st, const QPointF& pos)
{
    HandleHit best;
    if (!hasKeyframes(t, st))
        return best;
    // A hit must be strictly closer than kGrabPixels, except for the selected handle, which also
    // counts at exactly that distance. At an equal distance the earlier column and servo otherwise
    // keep the hit.
    double bestDistance = kGrabPixels;
    // Only the columns near the pointer: the line lies in column order.
    const int first = std::max(1, t.columnAt(g.slotAt(pos.x() - kGrabPixels)) - 1);
    for (int col = first; col <= t.steps(); ++col) {
        const double x = g.xOf(t.columnSlot(col));
        if (x > pos.x() + kGrabPixels)
            break;
        if (std::abs(x - pos.x()) > kGrabPixels || !handlesShown(g, t, st, col))
            continue;
        for (int s = 0; s < 8; ++s) {
            if (!st.shown[static_cast<std::size_t>(s)])
                continue;
            const QPointF c = handleCentre(g, t, st, s, col);
            const double d = std::hypot(c.x() - pos.x(), c.y() - pos.y());
            // The selected handle wins a tie with the ones under it.
            const bool selected = s == st.selectedServo && col == st.selectedCol;
            if (d < bestDistance || (selected && d <= bestDistance)) {
                bestDistance = d;
                best = {s, col};
            }
        }
    }
    return best;
}

int stepLineAt(const PlotGeometry& g, const Trajectory& t, const QPointF& pos)
{
    // The area is widened upward by kLineGrabPixels, so a point just above the plot's top edge
    // still grabs a line.
    if (!t.failure().empty() || !g.area().adjusted(0, -kLineGrabPixels, 0, 0).contains(pos))
        return 0;
    int best = 0;
    // The 1e-9 lets a line exactly kLineGrabPixels away still count.
    double bestDistance = kLineGrabPixels + 1e-9;
    const int first = std::max(2, t.columnAt(g.slotAt(pos.x() - kLineGrabPixels)));
    for (int col = first; col <= t.steps(); ++col) {
        const double d = std::abs(g.xOf(t.columnSlot(col)) - pos.x());
        if (g.xOf(t.columnSlot(col)) > pos.x() + kLineGrabPixels)
            break;
        // Of lines on top of each other the last is taken: the earlier ones
        // lie at zero dT and can only move right when it does.
        if (d <= bestDistance) {
            bestDistance = d;
            best = col;
        }
    }
    return best;
}

void paintKeyframes(QPainter& p, const PlotGeometry& g, const Trajectory& t, const PlotState& st)
{
    if (!hasKeyframes(t, st))
        return;
    // Widened by kRadius, so a handle whose centre lies just outside the area is still drawn in
    // part.
    const double left = g.area().left() - kRadius, right = g.area().right() + kRadius;
    const int first = std::max(1, t.columnAt(g.slotAt(left)));
    for (int col = first; col <= t.steps(); ++col) {
        const double x = g.xOf(t.columnSlot(col));
        if (x > right)
            break;
        if (x < left || !handlesShown(g, t, st, col))
            continue;
        for (int s = 0; s < 8; ++s) {
            if (!st.shown[static_cast<std::size_t>(s)])
                continue;
            const bool selected = s == st.selectedServo && col == st.selectedCol;
            const QPointF c = handleCentre(g, t, st, s, col);
            const double r = selected ? kRadius + 2 : kRadius;
            p.setPen(QPen(selected ? QColor(0, 0, 0) : servoColour(s).darker(150), selected ? 2 : 1));
            p.setBrush(selected ? servoColour(s) : QColor(255, 255, 255));
            p.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
        }
    }
    // Leaves the brush empty for the painting that follows.
    p.setBrush(Qt::NoBrush);
}

} // namespace kalvor::plot
