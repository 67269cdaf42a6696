/*
 * Wraps the trajectory painter in an interactive widget whose view is a first slot and a span in
 * slots, where a span of zero means the whole line. Wheel turns zoom around the pointer, left
 * drags beyond four pixels pan, a short left click emits the step under it, and other moves emit a
 * text readout and show warning tooltips. Each view change except fit passes through clampView
 * before repainting. Hit-testing uses a PlotGeometry rebuilt from the current rectangle and state.
 */
#include "ui/trajectory_plot.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

#include "motion/trajectory.h"

namespace kalvor::ui {

namespace {
QString qs(const std::string& s)
{
    return QString::fromUtf8(s.c_str());
}
} // namespace

TrajectoryPlot::TrajectoryPlot(const Trajectory& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("trajectoryPlot"));
    setMouseTracking(true);
    setMinimumSize(300, 180);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

plot::PlotGeometry TrajectoryPlot::geometryNow() const
{
    return plot::PlotGeometry(QRectF(rect()), model_, state_);
}

void TrajectoryPlot::fit()
{
    state_.slot0 = 0;
    state_.span = 0;
    update();
}

void TrajectoryPlot::centreOn(double slot)
{
    // The total is at least 1, so an empty trajectory still gives a positive span.
    const double total = static_cast<double>(std::max<long long>(1, model_.totalSlots()));
    double span = state_.span > 0 ? state_.span : total;
    // From the whole-line view it zooms to an eighth of the line but at least 8 slots: 400 slots
    // give 50, 40 give 8; over a 5-slot line the 8 is then reset to the whole line by clampView.
    if (span >= total)
        span = std::max(total / 8, 8.0);
    state_.span = span;
    state_.slot0 = slot - span / 2;
    clampView();
    update();
}

void TrajectoryPlot::clampView()
{
    if (state_.span <= 0)
        return;
    const double total = static_cast<double>(std::max<long long>(1, model_.totalSlots()));
    // In to about a thousand pixels a slot, out to the whole line.
    state_.span = std::clamp(state_.span, width() / 1000.0, std::max(total, width() / 1000.0));
    // A span that covers the whole line turns back into the whole-line state, so the view never
    // scrolls past either end.
    if (state_.span >= total) {
        state_.slot0 = 0;
        state_.span = 0;
        return;
    }
    state_.slot0 = std::clamp(state_.slot0, 0.0, total - state_.span);
}

void TrajectoryPlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    plot::paintTrajectories(p, QRectF(rect()), model_, state_);
}

void TrajectoryPlot::wheelEvent(QWheelEvent* e)
{
    const plot::PlotGeometry g = geometryNow();
    const double at = g.slotAt(e->position().x());
    // One forward notch (120) multiplies the span by 0.8, one back by 1.25; slot0 scales about the
    // pointer's slot so that slot stays put, e.g. pointer at slot 100 and slot0 at 60 give a new
    // slot0 of 100 − 40 × 0.8 = 68.
    const double factor = std::pow(0.8, e->angleDelta().y() / 120.0);
    state_.span = g.span() * factor;
    state_.slot0 = at - (at - g.slot0()) * factor;
    clampView();
    update();
    e->accept();
}

void TrajectoryPlot::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    panning_ = false;
    pressAt_ = e->position();
    // Press position and starting slot0 are kept so the pan is measured from the press, not from
    // the previous move.
    pressSlot0_ = geometryNow().slot0();
}

void TrajectoryPlot::mouseMoveEvent(QMouseEvent* e)
{
    if (pressed_ && (e->buttons() & Qt::LeftButton)) {
        // Under 4 pixels of Manhattan movement the press is still a click; beyond it the drag
        // stays a pan until release.
        if (!panning_ && (e->position() - pressAt_).manhattanLength() >= 4)
            panning_ = true;
        if (panning_) {
            const plot::PlotGeometry g = geometryNow();
            if (state_.span <= 0)
                state_.span = g.span(); // dragging the whole line changes nothing
            // Dragging right scrolls back by the span divided by the area width per pixel, e.g.
            // 100 pixels in a 500-pixel area with a 50-slot span moves slot0 back 10 slots.
            state_.slot0 = pressSlot0_ - (e->position().x() - pressAt_.x()) / g.area().width() * g.span();
            clampView();
            update();
            return;
        }
    }
    // Without a pan, every move, button held or not, updates the readout.
    hover(e->position());
}

void TrajectoryPlot::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    // A pan ends without a click, so a drag never picks a step.
    if (panning_) {
        panning_ = false;
        return;
    }
    const plot::PlotGeometry g = geometryNow();
    // Clicks are ignored when the trajectory has a failure, has no steps, or land outside the
    // plotting area.
    if (!model_.failure().empty() || model_.steps() < 1 || !g.area().contains(e->position()))
        return;
    emit stepClicked(model_.columnAt(g.slotAt(e->position().x())));
}

void TrajectoryPlot::leaveEvent(QEvent*)
{
    // Leaving the widget clears the readout.
    emit readout(QString());
}

void TrajectoryPlot::hover(const QPointF& pos)
{
    const plot::PlotGeometry g = geometryNow();
    if (!model_.failure().empty() || !g.area().contains(pos)) {
        emit readout(QString());
        return;
    }
    // The slot is never negative, so the time and step read from slot 0 at the least.
    const double slot = std::max(0.0, g.slotAt(pos.x()));
    const double wanted = g.positionAt(pos.y());
    // The shown servo whose curve passes nearest the pointer.
    int best = -1;
    int bestPos = 0;
    // Only servos 0 to 7 that are shown are searched; with a strict comparison a tie keeps the
    // lower servo.
    for (int s = 0; s < 8; ++s) {
        if (!state_.shown[s])
            continue;
        const int held = model_.heldAt(s, slot);
        if (best < 0 || std::abs(held - wanted) < std::abs(bestPos - wanted)) {
            best = s;
            bestPos = held;
        }
    }
    // The time is the slot times slotSeconds, to three decimals.
    QString text = QStringLiteral("t = %1 s   step %2")
                       .arg(QString::number(slot * model_.slotSeconds(), 'f', 3))
                       .arg(model_.columnAt(slot));
    if (best >= 0)
        text += QStringLiteral("   %1: %2").arg(qs(model_.names()[best])).arg(bestPos);
    emit readout(text);

    // A warning mark under the pointer explains itself.
    QString tip;
    for (const auto& w : model_.warnings()) {
        if (!state_.shown[w.servo])
            continue;
        // Warning positions are clamped to 0 to 255 before mapping to y.
        const QPointF mark(g.xOf(w.slot), g.yOf(std::clamp(w.position, 0.0, 255.0)));
        // Every mark within 10 pixels of Manhattan distance is listed; texts are HTML-escaped and
        // joined with line breaks because the tip is rich text.
        if ((mark - pos).manhattanLength() <= 10)
            tip += (tip.isEmpty() ? QString() : QStringLiteral("<br>")) + qs(w.text).toHtmlEscaped();
    }
    // Moving off every mark hides a tip left from an earlier move.
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(mapToGlobal(pos.toPoint()),
                           QStringLiteral("<p style='white-space:pre-wrap'>") + tip + QStringLiteral("</p>"), this);
}

} // namespace kalvor::ui
