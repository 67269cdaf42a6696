#pragma once
// The keyframe handles on the curves: where each servo's cell at each step
// is drawn, and which handle or step line lies under a point.
#include <QPointF>

#include "plot/trajectory_painter.h"

namespace kalvor::plot {

// Closer than this, in pixels, a point is on a handle or a step line.
inline constexpr double kGrabPixels = 6;
inline constexpr double kLineGrabPixels = 3;

struct HandleHit {
    int servo = -1; // -1: none
    int col = 0;
};

// Whether the handles of a column are drawn: the steps beside it lie far
// enough apart, or it holds the selected handle.
bool handlesShown(const PlotGeometry& g, const Trajectory& t, const PlotState& st, int col);
// Where a handle is drawn; a null point for a handle the state does not hold.
QPointF handleCentre(const PlotGeometry& g, const Trajectory& t, const PlotState& st, int servo, int col);
// The shown handle nearest pos within kGrabPixels.
HandleHit handleAt(const PlotGeometry& g, const Trajectory& t, const PlotState& st, const QPointF& pos);
// The column of the step line within kLineGrabPixels of pos (2 and on: the
// first line is the start of the line and cannot move), or 0.
int stepLineAt(const PlotGeometry& g, const Trajectory& t, const QPointF& pos);

void paintKeyframes(QPainter& p, const PlotGeometry& g, const Trajectory& t, const PlotState& st);

} // namespace kalvor::plot
