/*
 * Paints the whole trajectory plot: a value axis from 0 to 255, a time axis in seconds, step
 * columns, servo limit bands, each servo's ideal curve and held position, warnings, keyframe
 * handles, an optional sound lane and a legend. PlotGeometry is built first from the picture and
 * the state. It fixes the plot area, the lane below it and the visible slot range, and every
 * helper maps through its xOf and yOf. paintTrajectories calls the helpers in a fixed order so
 * that later layers lie on top, switches clipping and antialiasing between them, and wraps
 * everything in save and restore.
 */
#include "plot/trajectory_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "motion/trajectory.h"
#include "plot/keyframe_handles.h"
#include "sound/waveform.h"

namespace kalvor::plot {

namespace {

// Margins around the plot area: the left one for the value labels, the top for the step numbers,
// the bottom for the time labels and the legend.
constexpr double kLeft = 38, kRight = 12, kTop = 22, kBottom = 40;

QString qs(const std::string& s)
{
    return QString::fromUtf8(s.c_str());
}

// A tick step of 1, 2 or 5 times a power of ten, at least `least` long.
double niceStep(double least)
{
    // p is the power of ten at or below least; for least 0.37, p is 0.1 and the loop returns 0.5.
    const double p = std::pow(10.0, std::floor(std::log10(least)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= least)
            return m * p;
    return 10 * p;
}

void paintAxes(QPainter& p, const PlotGeometry& g, const Trajectory& t)
{
    const QRectF& a = g.area();
    p.setPen(QColor(225, 225, 225));
    for (int v : {0, 64, 128, 192, 255})
        p.drawLine(QPointF(a.left(), g.yOf(v)), QPointF(a.right(), g.yOf(v)));
    p.setPen(QColor(90, 90, 90));
    for (int v : {0, 64, 128, 192, 255})
        p.drawText(QRectF(0, g.yOf(v) - 8, kLeft - 5, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(v));

    const double sec = t.slotSeconds();
    if (sec > 0) {
        const double t0 = g.slot0() * sec, t1 = (g.slot0() + g.span()) * sec;
        // The seconds covered by 70 pixels, so ticks fall at least about 70 pixels apart; 10 s
        // over 700 pixels gives a 1 s step.
        const double step = niceStep((t1 - t0) * 70.0 / std::max(1.0, a.width()));
        // Enough decimals for the step: 0.5 gives one, 0.05 gives two, and 1 or more gives none.
        // The 1e-9 absorbs rounding in log10 of exact powers of ten.
        const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
        // Starts at the first multiple of step at or after t0; the 1e-12 keeps a tick that lands
        // on t1 after rounding.
        for (double x = std::ceil(t0 / step) * step; x <= t1 + 1e-12; x += step) {
            // Dividing by sec turns seconds back into slots for xOf.
            const double px = g.xOf(x / sec);
            p.setPen(QColor(225, 225, 225));
            p.drawLine(QPointF(px, a.top()), QPointF(px, a.bottom()));
            if (!g.lane().isEmpty())
                p.drawLine(QPointF(px, g.lane().top()), QPointF(px, g.lane().bottom()));
            p.setPen(QColor(90, 90, 90));
            p.drawText(QRectF(px - 40, g.bottom() + 2, 80, 16), Qt::AlignHCenter | Qt::AlignTop,
                       QString::number(x, 'f', decimals));
        }
        p.drawText(QRectF(a.right() - 60, g.bottom() + 2, 60, 16), Qt::AlignRight | Qt::AlignTop, QStringLiteral("s"));
    }
}

void paintSteps(QPainter& p, const PlotGeometry& g, const Trajectory& t, const PlotState& st)
{
    const QRectF& a = g.area();
    auto x = [&](int col) { return g.xOf(t.columnSlot(col)); };
    if (st.currentCol >= 1 && st.currentCol <= t.steps()) {
        const double x0 = x(st.currentCol);
        // The last column, or one whose next step lies at the same x, gets a band only as wide as
        // the two-pixel minimum.
        const double x1 = st.currentCol < t.steps() ? x(st.currentCol + 1) : x0;
        p.fillRect(QRectF(QPointF(std::max(a.left(), x0), a.top()),
                          QPointF(std::min(a.right(), std::max(x1, x0 + 2)), a.bottom())),
                   QColor(255, 244, 200));
    }
    // Labels as dense as they fit.
    const QFontMetricsF fm(p.font());
    double lastLabel = -1e9;
    for (int c = 1; c <= t.steps(); ++c) {
        const double px = x(c);
        if (px < a.left() - 1 || px > a.right() + 1)
            continue;
        const bool current = c == st.currentCol;
        p.setPen(QPen(current ? QColor(200, 150, 0) : QColor(200, 200, 200), current ? 2 : 1, Qt::SolidLine));
        // Across the sound's lane too: the steps are timed against it.
        p.drawLine(QPointF(px, a.top()), QPointF(px, g.bottom()));
        const QString label = QString::number(c);
        // A label is drawn only once it clears the last drawn one by its width plus 6 pixels. The
        // current step is always labelled, even over a neighbour.
        if (px - lastLabel > fm.horizontalAdvance(label) + 6 || current) {
            p.setPen(current ? QColor(150, 100, 0) : QColor(90, 90, 90));
            p.drawText(QRectF(px + 2, 2, 60, kTop - 4), Qt::AlignLeft | Qt::AlignVCenter, label);
            lastLabel = px;
        }
    }
    if (st.servoCol >= 1 && st.servoCol <= t.steps()) {
        // The servos' column: a mark on the top edge.
        const double px = x(st.servoCol);
        if (px >= a.left() - 1 && px <= a.right() + 1) {
            // A downward triangle 12 pixels wide whose tip touches the top edge of the area.
            QPainterPath mark;
            mark.moveTo(px - 6, a.top() - 8);
            mark.lineTo(px + 6, a.top() - 8);
            mark.lineTo(px, a.top());
            mark.closeSubpath();
            p.fillPath(mark, QColor(0, 120, 60));
        }
    }
}

// Layers of one alpha in several colours laid on top of each other, as one
// colour of the same look: drawing each servo's band separately costs a fill
// of the whole plot per servo, and servos mostly share their limits.
QColor layered(const std::vector<QColor>& colours, int alpha)
{
    const double a = alpha / 255.0;
    double r = 0, g = 0, b = 0, left = 1; // premultiplied sum, what shows through
    // Goes from the last colour, which would be drawn on top, down to the first. Each layer adds
    // its colour times alpha times what still shows through the layers above it.
    for (auto it = colours.rbegin(); it != colours.rend(); ++it) {
        r += it->redF() * a * left;
        g += it->greenF() * a * left;
        b += it->blueF() * a * left;
        left *= 1 - a;
    }
    // Each band in paintLimits holds at least one colour and gets a nonzero alpha, so covered is
    // above zero. Two layers of alpha 9 cover 1 - (1 - 9/255)², about 0.069.
    const double covered = 1 - left;
    QColor out;
    // Dividing by covered turns the premultiplied sum back into a straight colour with that
    // coverage as alpha.
    out.setRgbF(static_cast<float>(r / covered), static_cast<float>(g / covered), static_cast<float>(b / covered),
                static_cast<float>(covered));
    return out;
}

void paintLimits(QPainter& p, const PlotGeometry& g, const Trajectory& t, const PlotState& st)
{
    // Faint, since the bands of several servos lie on top of each other.
    std::vector<std::pair<std::pair<int, int>, std::vector<QColor>>> bands;
    for (int s = 0; s < 8; ++s) {
        if (!st.shown[s] || !t.hasLimits(s))
            continue;
        const std::pair<int, int> limits(t.lowerLimit(s), t.upperLimit(s));
        // Servos with the same lower and upper limits share one band, so each band is filled once
        // however many servos it holds.
        auto it = std::find_if(bands.begin(), bands.end(), [&](const auto& b) { return b.first == limits; });
        if (it == bands.end())
            it = bands.insert(bands.end(), {limits, {}});
        it->second.push_back(servoColour(s));
    }
    for (const auto& [limits, colours] : bands) {
        const double top = g.yOf(limits.second), bottom = g.yOf(limits.first);
        // Intersected with the area, so limits beyond the shown range do not spill into the
        // margins.
        p.fillRect(QRectF(QPointF(g.area().left(), top), QPointF(g.area().right(), bottom)).intersected(g.area()),
                   layered(colours, 9));
        p.setPen(QPen(layered(colours, 110), 1, Qt::DotLine));
        for (double y : {top, bottom})
            if (y >= g.area().top() && y <= g.area().bottom())
                p.drawLine(QPointF(g.area().left(), y), QPointF(g.area().right(), y));
    }
}

void paintIdeal(QPainter& p, const PlotGeometry& g, const Trajectory& t, const PlotState& st)
{
    const int pixels = static_cast<int>(g.area().width());
    // Slots per pixel; taking at least one pixel avoids a division by zero for an empty area.
    const double w = g.span() / std::max(1, pixels);
    for (int s = 0; s < 8; ++s) {
        if (!st.shown[s])
            continue;
        QColor c = servoColour(s);
        c.setAlpha(110);
        p.setPen(QPen(c, 1));
        QPainterPath path;
        bool drawing = false;
        for (int px = 0; px <= pixels; ++px) {
            double pos;
            const double slot = g.slot0() + px * w;
            // A move narrower than a few pixels has no curve to see.
            const int mi = t.moveAt(slot);
            // The trace's command count is compared with six pixels' worth of slots. A skipped
            // pixel, or one with no ideal position, breaks the path so that no line bridges the
            // gap.
            if (mi < 0 || static_cast<double>(t.moves()[static_cast<std::size_t>(mi)].trace->commands) < 6 * w ||
                !t.ideal(s, slot, pos)) {
                drawing = false;
                continue;
            }
            // Clamped to -20..275, so overshoots show a little past the value range without
            // running far outside it.
            const QPointF pt(g.area().left() + px, g.yOf(std::clamp(pos, -20.0, 275.0)));
            if (drawing)
                path.lineTo(pt);
            else
                path.moveTo(pt);
            drawing = true;
        }
        p.drawPath(path);
    }
}

void paintHeld(QPainter& p, const PlotGeometry& g, const Trajectory& t, const PlotState& st)
{
    const int pixels = static_cast<int>(g.area().width());
    const double w = g.span() / std::max(1, pixels);
    std::vector<Span> env;
    // env holds eight spans per pixel, one per servo, at index pixel * 8 + servo.
    t.envelope(g.slot0(), w, pixels, env);
    // One bar per pixel from the lowest to the highest position held there:
    // the held position only jumps, so neighbouring bars always meet. Runs of
    // equal bars become one, which keeps pictures small and painting quick.
    const bool aa = p.testRenderHint(QPainter::Antialiasing);
    // Antialiasing is turned off so the bars land on whole pixels with no seams between them; the
    // caller's setting is put back at the end.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int s = 0; s < 8; ++s) {
        if (!st.shown[s])
            continue;
        const QColor colour = servoColour(s);
        int px = 0;
        while (px < pixels) {
            const Span sp = env[static_cast<std::size_t>(px) * 8 + s];
            // run stops at the first pixel whose span differs, so pixels px to run - 1 become one
            // rectangle.
            int run = px + 1;
            while (run < pixels) {
                const Span next = env[static_cast<std::size_t>(run) * 8 + s];
                if (next.low != sp.low || next.high != sp.high)
                    break;
                ++run;
            }
            if (!sp.empty()) {
                // A pixel is added above and below, so a still servo whose yOf is 100.4 still
                // shows as a bar from 99 to 101.
                const double top = std::floor(g.yOf(sp.high)) - 1, bottom = std::floor(g.yOf(sp.low)) + 1;
                p.fillRect(QRectF(g.area().left() + px, top, run - px, bottom - top), colour);
            }
            px = run;
        }
    }
    p.setRenderHint(QPainter::Antialiasing, aa);
}

void paintWarnings(QPainter& p, const PlotGeometry& g, const Trajectory& t, const PlotState& st)
{
    const auto& ws = t.warnings();
    for (std::size_t i = 0; i < ws.size(); ++i) {
        const auto& w = ws[i];
        if (!st.shown[w.servo])
            continue;
        const double x = g.xOf(w.slot), y = g.yOf(std::clamp(w.position, 0.0, 255.0));
        // Six pixels is the mark's half-width, so a mark that lies partly inside the area is still
        // drawn.
        if (x < g.area().left() - 6 || x > g.area().right() + 6)
            continue;
        const bool selected = static_cast<int>(i) == st.selectedWarning;
        const double r = selected ? 8 : 6;
        QPainterPath mark;
        mark.moveTo(x, y - r);
        mark.lineTo(x + r, y + r * 0.8);
        mark.lineTo(x - r, y + r * 0.8);
        mark.closeSubpath();
        p.setPen(QPen(selected ? QColor(200, 0, 0) : QColor(60, 60, 60), selected ? 2 : 1));
        p.setBrush(QColor(255, 210, 0));
        p.drawPath(mark);
        p.setBrush(Qt::NoBrush);
    }
}

void paintLegend(QPainter& p, const QRectF& picture, const Trajectory& t, const PlotState& st)
{
    double x = kLeft;
    // One swatch and name per shown servo, laid from left to right in the bottom margin.
    const double y = picture.bottom() - 18;
    const QFontMetricsF fm(p.font());
    for (int s = 0; s < 8; ++s) {
        if (!st.shown[s])
            continue;
        const QString name = qs(t.names()[s]);
        p.fillRect(QRectF(x, y + 5, 14, 4), servoColour(s));
        p.setPen(QColor(40, 40, 40));
        p.drawText(QRectF(x + 18, y, fm.horizontalAdvance(name) + 4, 16), Qt::AlignLeft | Qt::AlignVCenter, name);
        x += 18 + fm.horizontalAdvance(name) + 14;
    }
}

} // namespace

void paintSoundLane(QPainter& p, const PlotGeometry& g, const Trajectory& t, const PlotState& st)
{
    const QRectF& lane = g.lane();
    if (lane.isEmpty())
        return;
    if (!st.sound || t.slotSeconds() <= 0) {
        p.setPen(QColor(150, 0, 0));
        p.drawText(lane.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, st.soundNote);
    } else {
        const int pixels = static_cast<int>(lane.width());
        // Seconds of sound per pixel: slots per pixel times seconds per slot.
        const double perPixel = g.span() / std::max(1, pixels) * t.slotSeconds();
        // The sound's second under the lane's left edge.
        const double t0 = g.slot0() * t.slotSeconds() - st.soundOffset;
        // Reused between calls so each paint does not allocate the peaks anew; thread_local keeps
        // painting on different threads apart.
        static thread_local std::vector<sound::Peak> peaks;
        st.sound->peaks(t0, perPixel, pixels, peaks);
        const double mid = lane.center().y(), half = lane.height() / 2 - 1;
        const QColor colour(70, 90, 140);
        p.setPen(QColor(200, 205, 215));
        p.drawLine(QPointF(lane.left(), mid), QPointF(lane.right(), mid));
        // A bar per pixel from the lowest to the highest sample; the bars of
        // quiet stretches still show as a line.
        for (int px = 0; px < pixels; ++px) {
            const sound::Peak& pk = peaks[static_cast<std::size_t>(px)];
            if (pk.empty())
                continue;
            // Peak values are scaled by half the lane height around its middle; floor and ceil
            // round the bar outward to whole pixels.
            const double top = std::floor(mid - pk.high * half), bottom = std::ceil(mid - pk.low * half);
            p.fillRect(QRectF(lane.left() + px, top, 1, std::max(1.0, bottom - top)), colour);
        }
    }
    p.setPen(QColor(120, 120, 120));
    p.drawRect(lane);
}

QColor servoColour(int servo)
{
    static const QColor colours[8] = {{31, 119, 180},  {255, 127, 14}, {44, 160, 44},   {214, 39, 40},
                                      {148, 103, 189}, {140, 86, 75},  {227, 119, 194}, {23, 170, 190}};
    // servo & 7 keeps any index inside the table: 9 gives 1 and -1 gives 7.
    return colours[servo & 7];
}

PlotGeometry::PlotGeometry(const QRectF& picture, const Trajectory& t, const PlotState& st)
{
    area_ = picture.adjusted(kLeft, kTop, -kRight, -kBottom);
    // The area is kept at least 10 by 10 pixels, even for a tiny picture.
    if (area_.width() < 10)
        area_.setWidth(10);
    if (area_.height() < 10)
        area_.setHeight(10);
    if (st.hasSoundLane()) {
        // The lane takes a fifth of the area's height, clamped to 24..90 pixels, plus a 6-pixel
        // gap: a 300-pixel area gets a 60-pixel lane and keeps 234. The lane stays empty when the
        // plot would drop below 10 pixels.
        const double height = std::clamp(area_.height() * 0.2, 24.0, 90.0);
        const double gap = 6;
        if (area_.height() - height - gap >= 10) {
            area_.setBottom(area_.bottom() - height - gap);
            lane_ = QRectF(area_.left(), area_.bottom() + gap, area_.width(), height);
        }
    }
    // With no span in the state, the whole trajectory is shown from slot 0; total is at least 1,
    // so span is never zero.
    const double total = static_cast<double>(std::max<long long>(1, t.totalSlots()));
    slot0_ = st.span > 0 ? st.slot0 : 0;
    span_ = st.span > 0 ? st.span : total;
}

void paintTrajectories(QPainter& p, const QRectF& picture, const Trajectory& t, const PlotState& st)
{
    p.save();
    p.fillRect(picture, Qt::white);
    QFont f = p.font();
    f.setPixelSize(11);
    p.setFont(f);
    const PlotGeometry g(picture, t, st);
    // A failed trajectory shows only its message on the white picture.
    if (!t.failure().empty()) {
        p.setPen(QColor(150, 0, 0));
        p.drawText(picture.adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap, qs(t.failure()));
        p.restore();
        return;
    }
    // Steps, limits and axes are drawn unclipped and without antialiasing, so their lines stay
    // crisp and their labels can sit in the margins.
    p.setRenderHint(QPainter::Antialiasing, false);
    if (!g.lane().isEmpty()) // under the step lines, which cross it
        p.fillRect(g.lane(), QColor(246, 248, 252));
    paintSteps(p, g, t, st);
    paintLimits(p, g, t, st);
    paintAxes(p, g, t);
    // Curves, warnings and the playhead are clipped to the area plus one pixel, so they cannot
    // cover the labels.
    p.setClipRect(g.area().adjusted(-1, -1, 1, 1));
    p.setRenderHint(QPainter::Antialiasing, true);
    paintIdeal(p, g, t, st);
    paintHeld(p, g, t, st);
    paintWarnings(p, g, t, st);
    if (st.playhead >= 0) {
        p.setPen(QPen(QColor(220, 0, 0), 2));
        const double x = g.xOf(st.playhead);
        p.drawLine(QPointF(x, g.area().top()), QPointF(x, g.area().bottom()));
    }
    p.setClipping(false);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Unclipped: the handles of the first and last steps sit on the edges.
    paintKeyframes(p, g, t, st);
    p.setPen(QColor(120, 120, 120));
    p.drawRect(g.area());
    paintSoundLane(p, g, t, st);
    if (st.playhead >= 0 && !g.lane().isEmpty()) { // the playhead runs through the sound too
        const double x = g.xOf(st.playhead);
        if (x >= g.lane().left() && x <= g.lane().right()) {
            p.setPen(QPen(QColor(220, 0, 0), 2));
            p.drawLine(QPointF(x, g.lane().top()), QPointF(x, g.lane().bottom()));
        }
    }
    paintLegend(p, picture, t, st);
    p.restore();
}

} // namespace kalvor::plot
