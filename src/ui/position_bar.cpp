#include "ui/position_bar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/twips.h"

namespace kalvor::ui {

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

void PositionBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), colour_);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PositionBar::mousePressEvent(QMouseEvent* e)
{
    setFocus(Qt::MouseFocusReason);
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
