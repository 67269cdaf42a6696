#pragma once
// Saving the trajectories as a picture: PNG, or SVG when the name ends in .svg.
#include <QSize>
#include <QString>

#include <string>

#include "plot/trajectory_painter.h"

namespace kalvor::plot {

bool isSvgName(const QString& path);
// Returns false with a reason when the file cannot be written. The picture
// is drawn in memory and written as every other file is: whole or not at
// all, and only to a regular file. The path is the file name's bytes.
bool savePicture(const std::string& path, const QSize& size, const Trajectory& t, const PlotState& st, QString* error);
bool savePicture(const QString& path, const QSize& size, const Trajectory& t, const PlotState& st, QString* error);

} // namespace kalvor::plot
