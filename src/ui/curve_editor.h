#pragma once
// Editing on the Trajectories plot: keyframe handles dragged or moved with
// the keys, step lines dragged in time, a step's interpolation picked from
// the plot's context menu. Every change runs as a command of the main
// window, so the grid follows at once and each drag is one undo step.
#include <QObject>
#include <QPointF>

#include <functional>

#include "app/curve_editing.h"

class QMenu;

namespace kalvor {
struct EditorState;
struct EditLabel;
class Trajectory;
} // namespace kalvor

namespace kalvor::ui {

class MainWindow;
class TrajectoryPlot;
class TrajectoryWindow;

class CurveEditor : public QObject {
    Q_OBJECT
public:
    // Runs a command as the main window runs its own, under an undo label.
    using Runner = std::function<void(const EditLabel&, const std::function<void()>&)>;

    CurveEditor(EditorState& session, TrajectoryPlot* plot, const Trajectory& model, Runner run);

    // The context menu last opened on the plot (null when none is open).
    QMenu* contextMenu() const { return menu_; }
    // While a motion runs the curves are only looked at: no drag, no key,
    // no menu edits them.
    void setEditable(bool editable);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Drag { None, Handle, Line };

    bool press(const QPointF& pos);
    void move(const QPointF& pos, bool shift);
    void release(const QPointF& pos);
    bool key(int qtKey);
    void openMenu(const QPoint& pos, const QPoint& global);
    void takeKeyframes();
    void select(int servo, int col);
    void pickStep(int row, int col);
    void showHandleReadout(int servo, int col, const KeyframeValue& v);
    void showLineReadout(int col);
    int servoRow(int servo) const;

    EditorState& s_;
    TrajectoryPlot* plot_;
    const Trajectory& model_;
    Runner run_;
    QMenu* menu_ = nullptr;

    bool editable_ = true;
    Drag drag_ = Drag::None;
    bool moved_ = false;
    QPointF pressAt_;
    int serial_ = 0; // each drag is one undo step
    // A handle's drag.
    int servo_ = -1;
    int col_ = 0;
    int startValue_ = 0;
    int lastValue_ = 0;
    double unitsPerPixel_ = 0;
    ServosBefore before_;
    // A step line's drag.
    StepLineDrag line_;
    double hundredthsPerPixel_ = 0;
    int lastDelta_ = 0;
    bool lastShift_ = false;
};

// Makes the plot of a Trajectories window an editor run by the main window.
CurveEditor* installCurveEditing(MainWindow& main, EditorState& session, TrajectoryWindow& window);

} // namespace kalvor::ui
