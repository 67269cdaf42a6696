#include "ui/stop_control.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QWindow>

#include "app/editor_state.h"

namespace kalvor::ui {

namespace {

// The widget a mouse event is for: the receiver itself, or, while the event
// is still at its window, the widget under the pointer there.
QWidget* mouseTarget(QObject* receiver, QEvent* event)
{
    if (auto* w = qobject_cast<QWidget*>(receiver))
        return w;
    auto* window = qobject_cast<QWindow*>(receiver);
    if (!window)
        return nullptr;
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window)
            return top->childAt(at);
    return nullptr;
}

} // namespace

StopControl::StopControl(EditorState& session, QPushButton* button, QObject* parent)
    : QObject(parent), s_(session), button_(button)
{}

void StopControl::arm()
{
    if (armed_)
        return;
    armed_ = true;
    caption_ = button_->text();
    wasEnabled_ = button_->isEnabled();
    button_->setText(QString::fromLatin1(kStopCaption));
    button_->setEnabled(true);
}

void StopControl::disarm()
{
    if (!armed_)
        return;
    armed_ = false;
    button_->setText(caption_);
    button_->setEnabled(wasEnabled_);
}

bool StopControl::takeStop(QObject* receiver, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        if (event->type() == QEvent::KeyPress)
            s_.requestStop();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        if (mouseTarget(receiver, event) != button_)
            return false;
        if (event->type() != QEvent::MouseButtonRelease)
            s_.requestStop();
        return true;
    default: return false;
    }
}

} // namespace kalvor::ui
