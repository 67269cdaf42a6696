/*
 * Installs itself as an application-wide event filter while closed, so user input is dropped
 * before any widget sees it; open() removes the filter again. close() and open() return early when
 * the gate is already in that state, so each closed period pairs one busy override cursor with one
 * restore. An input event gets through a closed gate only if it goes to the active modal window or
 * the stop hook returns true for it.
 */
#include "ui/input_gate.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace kalvor::ui {

namespace {

// True when the receiver belongs to the modal window on top, if any.
bool insideActiveModal(QObject* receiver)
{
    QWidget* modal = QApplication::activeModalWidget();
    // Receivers that are neither widgets nor windows count as outside the modal, and so does every
    // receiver when no modal is up.
    if (!modal)
        return false;
    if (auto* w = qobject_cast<QWidget*>(receiver))
        return w->window() == modal;
    if (auto* window = qobject_cast<QWindow*>(receiver))
        return modal->windowHandle() == window;
    return false;
}

} // namespace

InputGate::InputGate(QObject* parent) : QObject(parent) {}

InputGate::~InputGate()
{
    // A gate destroyed while closed still removes its filter and restores the cursor.
    open();
}

void InputGate::close()
{
    if (closed_)
        return;
    closed_ = true;
    qApp->installEventFilter(this);
    // Clicks do nothing now: say so where the pointer is.
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

void InputGate::open()
{
    if (!closed_)
        return;
    closed_ = false;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
}

bool InputGate::isUserInput(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: return true;
    default: return false;
    }
}

bool InputGate::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true from the filter drops the event; non-input events such as paints always pass,
    // so the window keeps repainting.
    if (!closed_ || !isUserInput(event))
        return false;
    if (insideActiveModal(watched))
        return false;
    if (stopHook_ && stopHook_(watched, event))
        return false;
    return true;
}

} // namespace kalvor::ui
