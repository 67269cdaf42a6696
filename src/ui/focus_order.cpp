/*
 * Two keyboard helpers. chainTabOrder links each widget in a list to the next one in Qt's tab
 * order. OptionPairKeys makes two non-exclusive radio buttons behave as one Tab stop whose arrow
 * keys move the choice: it filters key presses on both buttons and decides again which one takes
 * Tab whenever either toggles.
 */
#include "ui/focus_order.h"

#include <QKeyEvent>
#include <QRadioButton>

namespace kalvor::ui {

void chainTabOrder(std::initializer_list<QWidget*> order)
{
    QWidget* previous = nullptr;
    for (QWidget* w : order) {
        // The first widget has no predecessor, so n widgets make n-1 links.
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

OptionPairKeys::OptionPairKeys(QRadioButton* first, QRadioButton* second, QObject* parent)
    : QObject(parent), first_(first), second_(second)
{
    for (QRadioButton* b : {first_, second_}) {
        b->installEventFilter(this);
        connect(b, &QRadioButton::toggled, this, &OptionPairKeys::updateTabStop);
    }
    updateTabStop();
}

void OptionPairKeys::updateTabStop()
{
    // ClickFocus keeps the other button clickable but out of the Tab chain.
    const bool firstStops = first_->isChecked() || !second_->isChecked();
    first_->setFocusPolicy(firstStops ? Qt::StrongFocus : Qt::ClickFocus);
    second_->setFocusPolicy(firstStops ? Qt::ClickFocus : Qt::StrongFocus);
}

bool OptionPairKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left && key != Qt::Key_Right)
        return QObject::eventFilter(watched, event);
    // With two buttons every arrow leads to the other one, which it chooses.
    QRadioButton* other = watched == first_ ? second_ : first_;
    // The arrow is consumed even when the other button is disabled, so focus does not wander.
    if (!other->isEnabled())
        return true;
    other->setFocus(Qt::TabFocusReason);
    // click, unlike setChecked, emits the same signals as a mouse click, so the state kept
    // elsewhere is updated.
    other->click();
    return true;
}

} // namespace kalvor::ui
