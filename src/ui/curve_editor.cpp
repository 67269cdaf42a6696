/*
 * Turns mouse, key and context-menu events on a trajectory plot into edits of the editor grid. An
 * event filter on the plot routes them: a left press on a keyframe handle or a step line starts a
 * drag, moves send commands through the runner with one merge key per drag so that the drag forms
 * one undo step, and release either acts as a click on a grid cell or lets the servos follow.
 * Handles are copied from the grid before each paint and press, and editing is switched off while
 * a motion runs.
 */
#include "ui/curve_editor.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <cmath>
#include <string>

#include "app/edit_history.h"
#include "app/editing.h"
#include "app/editor_state.h"
#include "motion/trajectory.h"
#include "plot/keyframe_handles.h"
#include "sequence/numbers.h"
#include "sequence/rows.h"
#include "ui/main_window.h"
#include "ui/trajectory_plot.h"
#include "ui/trajectory_window.h"

namespace kalvor::ui {

namespace {

// A press that moves less than this is a click.
constexpr double kDragPixels = 3;

QString qs(const std::string& s)
{
    return QString::fromUtf8(s.c_str());
}

} // namespace

CurveEditor::CurveEditor(EditorState& session, TrajectoryPlot* plot, const Trajectory& model, Runner run)
    : QObject(plot), s_(session), plot_(plot), model_(model), run_(std::move(run))
{
    setObjectName(QStringLiteral("curveEditor"));
    plot_->setFocusPolicy(Qt::ClickFocus);
    plot_->installEventFilter(this);
}

int CurveEditor::servoRow(int servo) const
{
    return kFirstServoRow + servo;
}

bool CurveEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != plot_)
        return false;
    // While not editable, the context menu is swallowed and mouse and key events go straight to
    // the plot; other events, such as Paint, fall through to the switch.
    if (!editable_) {
        const QEvent::Type t = event->type();
        if (t == QEvent::ContextMenu)
            return true;
        if (t == QEvent::MouseButtonPress || t == QEvent::MouseMove || t == QEvent::MouseButtonRelease ||
            t == QEvent::KeyPress)
            return false;
    }
    switch (event->type()) {
    case QEvent::Paint: takeKeyframes(); return false;
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        return e->button() == Qt::LeftButton && press(e->position());
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (drag_ == Drag::None)
            return false;
        move(e->position(), e->modifiers() & Qt::ShiftModifier);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (drag_ == Drag::None || e->button() != Qt::LeftButton)
            return false;
        release(e->position());
        return true;
    }
    case QEvent::KeyPress: return key(static_cast<QKeyEvent*>(event)->key());
    case QEvent::ContextMenu: {
        auto* e = static_cast<QContextMenuEvent*>(event);
        openMenu(e->pos(), e->globalPos());
        return true;
    }
    default: return false;
    }
}

// The handles show the grid as it is now, also in the middle of a drag.
void CurveEditor::takeKeyframes()
{
    plot::PlotState& st = plot_->state();
    const EditorGrid& g = s_.grid;
    const int steps = model_.steps();
    // Handles appear only when the model's step count matches the grid's last data column and the
    // model has no failure; otherwise the list is cleared and no handle is drawn.
    if (steps != s_.lastDataCol() || !model_.failure().empty()) {
        st.keyframes.clear();
        return;
    }
    st.keyframes.resize(static_cast<std::size_t>(steps));
    for (int c = 1; c <= steps; ++c)
        for (int k = 0; k < 8; ++k)
            st.keyframes[static_cast<std::size_t>(c - 1)][static_cast<std::size_t>(k)] =
                cellIntOr0(g.cell(servoRow(k), c));
    // A selection beyond the new last step is dropped: with steps cut from 5 to 3 and column 5
    // selected, selectedServo becomes -1.
    if (st.selectedCol > steps)
        st.selectedServo = -1;
}

void CurveEditor::select(int servo, int col)
{
    plot_->state().selectedServo = servo;
    plot_->state().selectedCol = col;
    plot_->update();
}

void CurveEditor::pickStep(int row, int col)
{
    // As a click on that cell of the grid: On Line the servos go there.
    run_({"Change", ""}, [this, row, col] { gridClick(s_, row, col); });
}

bool CurveEditor::press(const QPointF& pos)
{
    // Refreshing first keeps the hit test and the keyframe index below in step with the grid.
    takeKeyframes();
    const plot::PlotGeometry g = plot_->geometryNow();
    const plot::HandleHit hit = plot::handleAt(g, model_, plot_->state(), pos);
    moved_ = false;
    pressAt_ = pos;
    if (hit.servo >= 0) {
        plot_->setFocus(Qt::MouseFocusReason);
        drag_ = Drag::Handle;
        servo_ = hit.servo;
        col_ = hit.col;
        startValue_ = lastValue_ =
            plot_->state().keyframes[static_cast<std::size_t>(col_ - 1)][static_cast<std::size_t>(servo_)];
        // The plot's full height spans 0..255: an area 510 px tall gives 0.5 units per pixel.
        unitsPerPixel_ = 255.0 / g.area().height();
        before_ = servosBefore(s_);
        select(servo_, col_);
        showHandleReadout(servo_, col_, {startValue_, LimitHit::None});
        return true;
    }
    const int line = plot::stepLineAt(g, model_, pos);
    if (line >= 2 && line <= s_.lastDataCol()) {
        plot_->setFocus(Qt::MouseFocusReason);
        drag_ = Drag::Line;
        line_ = beginStepLineDrag(s_, line);
        // The scale of the view as the drag began: the view may refit as
        // the sequence grows or shrinks under the pointer.
        hundredthsPerPixel_ = g.span() / g.area().width() * model_.slotSeconds() * 100;
        lastDelta_ = 0;
        lastShift_ = false;
        showLineReadout(line);
        return true;
    }
    if (plot_->state().selectedServo >= 0)
        select(-1, 0);
    return false;
}

void CurveEditor::move(const QPointF& pos, bool shift)
{
    // Until the pointer has moved 3 px (Manhattan) from the press nothing changes, so a shaky
    // click stays a click.
    if (!moved_ && (pos - pressAt_).manhattanLength() < kDragPixels)
        return;
    // The serial is bumped once per drag, so each drag gets its own merge key and does not merge
    // into an earlier drag's undo step.
    if (!moved_)
        ++serial_;
    moved_ = true;
    const std::string mergeKey = "curve drag " + std::to_string(serial_);
    if (drag_ == Drag::Handle) {
        // Screen y grows downward, so dragging up raises the value: from 100, 20 px up at 0.5
        // units per pixel asks for 110.
        const double wanted = startValue_ + (pressAt_.y() - pos.y()) * unitsPerPixel_;
        const KeyframeValue v = keyframeValue(s_, servo_, wanted);
        // A command runs only when keyframeValue yields a new value, so pixels that round to the
        // same value add nothing.
        if (v.value != lastValue_) {
            lastValue_ = v.value;
            run_({"Move Keyframe", mergeKey}, [this, v] { setKeyframe(s_, col_, servo_, v.value); });
        }
        showHandleReadout(servo_, col_, v);
    } else if (drag_ == Drag::Line) {
        // The delta is measured from the press, not from the last move, so each command carries
        // the whole offset in hundredths of a second; a change of Shift alone also reruns it.
        const int wanted = static_cast<int>(std::lround((pos.x() - pressAt_.x()) * hundredthsPerPixel_));
        if (wanted != lastDelta_ || shift != lastShift_) {
            run_({"Step Time", mergeKey}, [this, wanted, shift] { dragStepLine(s_, line_, wanted, shift); });
            lastDelta_ = wanted;
            lastShift_ = shift;
        }
        showLineReadout(line_.col);
    }
}

void CurveEditor::release(const QPointF& pos)
{
    const Drag was = drag_;
    drag_ = Drag::None;
    if (!moved_) {
        // A click: the handle's cell, or the step under the pointer.
        if (was == Drag::Handle) {
            pickStep(servoRow(servo_), col_);
        } else {
            const plot::PlotGeometry g = plot_->geometryNow();
            // The row is the grid's current row but at least 1, and the column is the one under
            // the pointer.
            pickStep(std::max(1, s_.grid.currentRow()), model_.columnAt(g.slotAt(pos.x())));
        }
        return;
    }
    if (was == Drag::Handle) {
        // On Line the servos follow once, now, as part of the same step.
        const ServosBefore before = before_;
        run_({"Move Keyframe", "curve drag " + std::to_string(serial_)},
             [this, before] { followCurveEdit(s_, col_, before); });
    }
}

bool CurveEditor::key(int qtKey)
{
    plot::PlotState& st = plot_->state();
    // Keys act only on a selected handle within the current steps and never during a drag;
    // otherwise the plot gets them.
    if (st.selectedServo < 0 || st.selectedCol < 1 || st.selectedCol > s_.lastDataCol() || drag_ != Drag::None)
        return false;
    const int servo = st.selectedServo, col = st.selectedCol;
    int step = 0;
    switch (qtKey) {
    case Qt::Key_Up: step = 1; break;
    case Qt::Key_Down: step = -1; break;
    case Qt::Key_PageUp: step = 10; break;
    case Qt::Key_PageDown: step = -10; break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int next = col + (qtKey == Qt::Key_Left ? -1 : 1);
        if (next >= 1 && next <= s_.lastDataCol()) {
            select(servo, next);
            pickStep(servoRow(servo), next);
        }
        return true;
    }
    default: return false;
    }
    // Each key starts from the grid cell's current value, so Up pressed three times on 100 asks
    // for 101, 102, 103.
    const int now = cellIntOr0(s_.grid.cell(servoRow(servo), col));
    const KeyframeValue v = keyframeValue(s_, servo, now + step);
    // A run of keys on one handle is one undo step.
    const std::string mergeKey = "curve keys " + std::to_string(servo) + " " + std::to_string(col);
    run_({"Move Keyframe", mergeKey}, [this, servo, col, v] {
        // Each press takes its own before-snapshot, sets the value and lets the servos follow
        // inside a single command.
        const ServosBefore before = servosBefore(s_);
        setKeyframe(s_, col, servo, v.value);
        followCurveEdit(s_, col, before);
    });
    showHandleReadout(servo, col, v);
    return true;
}

void CurveEditor::openMenu(const QPoint& pos, const QPoint& global)
{
    // A menu still open from an earlier right-click is deleted first; the destroyed connection
    // resets menu_ to null whether the menu is deleted here or deletes itself on close.
    delete menu_;
    menu_ = new QMenu(plot_);
    menu_->setObjectName(QStringLiteral("stepContextMenu"));
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu_, &QObject::destroyed, this, [this] { menu_ = nullptr; });
    const plot::PlotGeometry g = plot_->geometryNow();
    if (model_.failure().empty() && model_.steps() >= 1 && g.area().contains(pos)) {
        const int col = model_.columnAt(g.slotAt(pos.x()));
        const auto choices = interpolationChoices(s_, col);
        // Index 0 is empty so that codes 1 to 3 index the captions directly; the same caption
        // labels the command's undo step.
        static const char* const captions[] = {"", "Speed constant", "2 - Point Accel", "3 - Point Accel"};
        menu_->addSection(QStringLiteral("Step %1").arg(col));
        for (int code = 1; code <= 3; ++code) {
            QAction* a = menu_->addAction(QString::fromLatin1(captions[code]));
            a->setObjectName(QStringLiteral("stepInterpolationAction%1").arg(code));
            a->setCheckable(true);
            a->setChecked(choices[static_cast<std::size_t>(code)].checked);
            a->setEnabled(choices[static_cast<std::size_t>(code)].enabled);
            connect(a, &QAction::triggered, this, [this, col, code] {
                run_({captions[code], ""}, [this, col, code] { setStepInterpolation(s_, col, code); });
            });
        }
        menu_->addSeparator();
    }
    // The plot's own entries (Fit, Export picture...) follow.
    menu_->addActions(plot_->actions());
    menu_->popup(global);
}

void CurveEditor::showHandleReadout(int servo, int col, const KeyframeValue& v)
{
    QString text = QStringLiteral("%1, step %2: %3").arg(qs(model_.names()[static_cast<std::size_t>(servo)])).arg(col).arg(v.value);
    if (v.limit == LimitHit::Upper)
        text += QStringLiteral("   held at its upper limit");
    else if (v.limit == LimitHit::Lower)
        text += QStringLiteral("   held at its lower limit");
    emit plot_->readout(text);
}

void CurveEditor::showLineReadout(int col)
{
    const EditorGrid& g = s_.grid;
    // The line of step col shows the tT and dT cells of column col minus 1, and also the dT of col
    // when the line has a later step.
    QString text = QStringLiteral("step %1 at tT %2 s   dT of step %3: %4")
                       .arg(col)
                       .arg(qs(g.cell(kTtRow, col - 1)))
                       .arg(col - 1)
                       .arg(qs(g.cell(kDtRow, col - 1)));
    if (line_.hasLaterStep)
        text += QStringLiteral(", of step %1: %2").arg(col).arg(qs(g.cell(kDtRow, col)));
    emit plot_->readout(text);
}

void CurveEditor::setEditable(bool editable)
{
    editable_ = editable;
    // Disabling also ends any drag, so the rest of a drag begun before a motion passes to the
    // plot.
    if (!editable)
        drag_ = Drag::None;
}

CurveEditor* installCurveEditing(MainWindow& main, EditorState& session, TrajectoryWindow& window)
{
    // The editor is parented to the plot, and every command goes through the main window's run
    // with its label.
    auto* editor = new CurveEditor(session, window.plot(), window.model(),
                                   [&main](const EditLabel& label, const std::function<void()>& command) {
                                       main.run(label, command);
                                   });
    QObject::connect(&main, &MainWindow::motionRunning, editor,
                     [editor](bool running) { editor->setEditable(!running); });
    return editor;
}

} // namespace kalvor::ui
