/*
 * Draws one servo's bar and turns the user's mouse, arrow-key and focus input into signals that
 * carry the bar's index. The widget keeps only its colour and marker, and repaints only when
 * either of them actually changes. Mouse x positions leave as twips through toTwips. A press takes
 * keyboard focus with the mouse reason before it emits pressed, so the focusIn it triggers reports
 * chosen as true.
 */
#include "ui/position_bar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "ui/twips.h"

namespace kalvor::ui {

// Turns Qt's button flags into the bars' small mask: left 1, right 2, middle 4. Several held
// buttons OR together, so left and right gives 3.
int barButtons(Qt::MouseButtons buttons)
{
    int mask = 0;
    if (buttons & Qt::LeftButton)
        mask |= 1;
    if (buttons & Qt::RightButton)
        mask |= 2;
    if (buttons & Qt::MiddleButton)
        mask |= 4;
    return mask;
}

PositionBar::PositionBar(int index, QWidget* parent) : QWidget(parent), index_(index)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without this, a right press would open a context menu and the right-button drag would never
    // reach mouseMoveEvent.
    setContextMenuPolicy(Qt::PreventContextMenu); // the right button drags slowly
    setAccessibleName(QStringLiteral("Position of servo %1").arg(index + 1));
}

void PositionBar::setColour(const QColor& c)
{
    if (c != colour_) {
        colour_ = c;
        update();
    }
}

void PositionBar::setMarker(int position)
{
    // Clamps to the marker's range: any negative value becomes -1 (no marker), and anything above
    // 255 becomes 255, so 300 is shown as 255.
    position = position < 0 ? -1 : std::min(position, 255);
    if (position != marker_) {
        marker_ = position;
        update();
    }
}

void PositionBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), colour_);
    if (marker_ >= 0) {
        // A line across the bar where the servo is, its number on the side
        // with more room.
        const QRect inside = rect().adjusted(2, 1, -2, -1);
        // Maps 0..255 onto the inner width. With an inner width of 201 and a marker of 128, x is
        // left + 200*128/255 = left + 100 under integer division.
        const int x = inside.left() + (inside.width() - 1) * marker_ / 255;
        // The line is three pixels wide, centred on x.
        p.fillRect(QRect(x - 1, inside.top(), 3, inside.height()), QColor(0, 90, 160));
        QFont f = p.font();
        // The number's height follows the bar's at two thirds, but never goes below 8 pixels.
        f.setPixelSize(std::max(8, inside.height() * 2 / 3));
        p.setFont(f);
        p.setPen(QColor(30, 30, 30));
        const QString number = QString::number(marker_);
        // Below the middle, the number goes to the right of the line, left-aligned. From 128 up,
        // it goes to the left of the line, right-aligned.
        if (marker_ < 128)
            p.drawText(QRect(x + 4, inside.top(), inside.right() - x - 4, inside.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, number);
        else
            p.drawText(QRect(inside.left(), inside.top(), x - 4 - inside.left(), inside.height()),
                       Qt::AlignRight | Qt::AlignVCenter, number);
    }
    // The border is drawn last so that it lies over the fill and the marker.
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PositionBar::mousePressEvent(QMouseEvent* e)
{
    // Focus is taken first with the mouse reason, so focusInEvent treats the click as the user
    // choosing the bar.
    setFocus(Qt::MouseFocusReason);
    // button() is the one button that caused this press. The drag below uses buttons(), which is
    // every button still held.
    emit pressed(index_, barButtons(e->button()), toTwips(e->position().x()));
}

void PositionBar::mouseMoveEvent(QMouseEvent* e)
{
    emit dragged(index_, barButtons(e->buttons()), toTwips(e->position().x()));
}

void PositionBar::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Left)
        emit arrowKey(index_, 37);
    else if (e->key() == Qt::Key_Right)
        emit arrowKey(index_, 39);
    else
        QWidget::keyPressEvent(e);
}

void PositionBar::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    // A click, Tab or a shortcut is the user choosing the bar; a window coming
    // back to the front is not.
    const Qt::FocusReason r = e->reason();
    const bool chosen = r == Qt::MouseFocusReason || r == Qt::TabFocusReason || r == Qt::BacktabFocusReason ||
        r == Qt::ShortcutFocusReason;
    emit focusIn(index_, chosen);
}

void PositionBar::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    emit focusOut(index_);
}

} // namespace kalvor::ui
