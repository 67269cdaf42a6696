#pragma once
// Paints a sequence's trajectories: the positions the line makes the servos
// hold, the faint ideal curves, step lines, the current and the servos'
// column, limit bands, warning marks and the playhead.
#include <QColor>
#include <QRectF>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QPainter;

namespace kalvor {
class Trajectory;
namespace sound {
class Waveform;
}
} // namespace kalvor

namespace kalvor::plot {

struct PlotState {
    // The visible stretch of the line in slots; span 0 shows all of it.
    double slot0 = 0;
    double span = 0;
    std::array<bool, 8> shown{true, true, true, true, true, true, true, true};
    int currentCol = 0;   // grid column to mark, 0 for none
    int servoCol = 0;     // the servos' column, 0 for none
    double playhead = -1; // slot the line has carried, below 0 for none
    int selectedWarning = -1;
    // Each servo's cell at each step (index column - 1), drawn as handles on
    // the curves where the steps lie far enough apart; empty: no handles.
    std::vector<std::array<std::int16_t, 8>> keyframes;
    // The handle the keyboard moves: servo 0..7 at a column, -1 for none.
    int selectedServo = -1;
    int selectedCol = 0;
    // The sequence's sound track, drawn in a lane under the curves on the
    // same time axis: the sound's second t at the sequence's t + offset.
    // Without a waveform but with a note (why it cannot be drawn), the lane
    // shows the note; with neither there is no lane.
    const sound::Waveform* sound = nullptr;
    double soundOffset = 0;
    QString soundNote;
    bool hasSoundLane() const { return sound || !soundNote.isEmpty(); }
};

QColor servoColour(int servo);

// Where things land in a picture of a given size.
class PlotGeometry {
public:
    PlotGeometry(const QRectF& picture, const Trajectory& t, const PlotState& st);
    const QRectF& area() const { return area_; } // the curves' rectangle
    // The sound's lane under the curves; empty without one.
    const QRectF& lane() const { return lane_; }
    // The lowest edge of the drawing: the lane's where there is one.
    double bottom() const { return lane_.isEmpty() ? area_.bottom() : lane_.bottom(); }
    double slot0() const { return slot0_; }
    double span() const { return span_; }
    double xOf(double slot) const { return area_.left() + (slot - slot0_) / span_ * area_.width(); }
    double slotAt(double x) const { return slot0_ + (x - area_.left()) / area_.width() * span_; }
    double yOf(double position) const { return area_.bottom() - position / 255.0 * area_.height(); }
    double positionAt(double y) const { return (area_.bottom() - y) / area_.height() * 255.0; }

private:
    QRectF area_;
    QRectF lane_;
    double slot0_ = 0, span_ = 1;
};

void paintTrajectories(QPainter& p, const QRectF& picture, const Trajectory& t, const PlotState& st);
// The sound's lane alone (a part of paintTrajectories).
void paintSoundLane(QPainter& p, const PlotGeometry& g, const Trajectory& t, const PlotState& st);

} // namespace kalvor::plot
