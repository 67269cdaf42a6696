#pragma once
// The interactive plot of the Trajectories window: wheel zoom, drag pan,
// hover readout, and a click that picks the step under the pointer.
#include <QWidget>

#include "plot/trajectory_painter.h"

namespace kalvor {
class Trajectory;
} // namespace kalvor

namespace kalvor::ui {

class TrajectoryPlot : public QWidget {
    Q_OBJECT
public:
    explicit TrajectoryPlot(const Trajectory& model, QWidget* parent = nullptr);

    plot::PlotState& state() { return state_; }
    const plot::PlotState& state() const { return state_; }
    plot::PlotGeometry geometryNow() const;
    // Shows the whole sequence.
    void fit();
    // Keeps the view on a slot, zoomed in if the whole line is shown.
    void centreOn(double slot);

signals:
    void stepClicked(int col);
    // Plain text: time, step, servo and position under the pointer.
    void readout(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void clampView();
    void hover(const QPointF& pos);

    const Trajectory& model_;
    plot::PlotState state_;
    bool pressed_ = false;
    bool panning_ = false;
    QPointF pressAt_;
    double pressSlot0_ = 0;
};

} // namespace kalvor::ui
