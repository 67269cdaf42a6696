#pragma once
// Saving the trajectories as a picture: PNG, or SVG when the name ends in .svg.
#include <QSize>
#include <QString>

#include "plot/trajectory_painter.h"

namespace kalvor::plot {

bool isSvgName(const QString& path);
// Returns false with a reason when the file cannot be written.
bool savePicture(const QString& path, const QSize& size, const Trajectory& t, const PlotState& st, QString* error);

} // namespace kalvor::plot
