/*
 * Paints the program's emblem into a transparent pixmap of the requested size: a blue rounded
 * servo body with two mounting ears, a white horn around a yellow hub on the body's top edge, and
 * three green ticks of rising height below the body. Every coordinate is a fraction of the width
 * or height, so the drawing scales to any size.
 */
#include "ui/pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace kalvor::ui {

QPixmap kalvorPicture(const QSize& size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    // Servo body
    const QRectF body(w * 0.18, h * 0.38, w * 0.64, h * 0.44);
    // The outline pen grows with the width but never drops below one pixel; at 48 pixels wide, 48
    // / 60 = 0.8 gives a pen of 1.0.
    p.setPen(QPen(QColor(30, 30, 30), std::max(1.0, w / 60)));
    p.setBrush(QColor(40, 90, 160));
    p.drawRoundedRect(body, w * 0.05, w * 0.05);
    // Mounting ears
    p.setBrush(QColor(30, 70, 130));
    p.drawRect(QRectF(w * 0.06, h * 0.46, w * 0.12, h * 0.08));
    p.drawRect(QRectF(w * 0.82, h * 0.46, w * 0.12, h * 0.08));
    // Output shaft and horn
    const QPointF hub(w * 0.38, h * 0.38);
    p.setBrush(QColor(235, 235, 235));
    QPainterPath horn;
    horn.moveTo(hub + QPointF(-w * 0.07, 0));
    horn.lineTo(hub + QPointF(w * 0.30, -h * 0.22));
    horn.lineTo(hub + QPointF(w * 0.33, -h * 0.15));
    horn.lineTo(hub + QPointF(w * 0.07, 0));
    horn.closeSubpath();
    p.drawPath(horn);
    p.setBrush(QColor(250, 200, 40));
    p.drawEllipse(hub, w * 0.08, w * 0.08);
    // Three motion ticks: a sequence of positions
    p.setPen(QPen(QColor(60, 160, 60), std::max(1.0, w / 40), Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        const double x = w * (0.30 + 0.18 * i);
        p.drawLine(QPointF(x, h * 0.90), QPointF(x + w * 0.10, h * 0.90 - h * 0.05 * (i + 1)));
    }
    return pm;
}

} // namespace kalvor::ui
