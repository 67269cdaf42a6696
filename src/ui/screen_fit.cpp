/*
 * Applies the rectangle placement of window_placement.h to real top-level windows. Frames are
 * sized as inner size plus the window manager's margins, or borrowed margins until those margins
 * are reported. The target rectangle is converted back into a resize of the inner size and a move
 * of the frame. ScreenKeeper watches every Show event in the application and refits each ordinary
 * window, dialog or tool window a few times as the frame appears.
 */
#include "ui/screen_fit.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "ui/window_placement.h"

namespace kalvor::ui {

namespace {

// These margins are zero until the window manager has reported the frame, and windowFrame treats
// zero margins as not known yet.
QMargins ownFrame(const QWidget* w)
{
    const QRect outer = w->frameGeometry(), inner = w->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

bool keptOnScreen(const QWidget* w)
{
    if (!w->isWindow())
        return false;
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Tool:
        return true;
    default: return false; // menus, tooltips and the like place themselves
    }
}

QSize plannedSize(const QWidget* w)
{
    // Once shown or resized explicitly, the current size is what counts. Before that, the size
    // hint is used, bounded by the minimum and maximum sizes.
    if (w->isVisible() || w->testAttribute(Qt::WA_Resized))
        return w->size();
    return w->sizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
}

} // namespace

std::vector<QRect> availableScreenAreas()
{
    std::vector<QRect> out;
    // The primary screen's area comes first in the list, followed by the other screens in Qt's
    // order.
    if (QScreen* primary = QGuiApplication::primaryScreen())
        out.push_back(primary->availableGeometry());
    for (QScreen* s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen())
            out.push_back(s->availableGeometry());
    return out;
}

QMargins windowFrame(const QWidget* window)
{
    if (window->isVisible() && !ownFrame(window).isNull())
        return ownFrame(window);
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w != window && w->isVisible() && keptOnScreen(w) && !ownFrame(w).isNull())
            return ownFrame(w);
    // A title bar and thin borders, as most window managers draw them.
    return {4, 28, 4, 4};
}

QRect frameRect(const QWidget* window)
{
    const QMargins m = windowFrame(window);
    const QSize inner = plannedSize(window);
    // For an inner size of 400x300 with the fallback frame, the frame is 408x332, starting at
    // pos().
    return {window->pos(), QSize(inner.width() + m.left() + m.right(), inner.height() + m.top() + m.bottom())};
}

namespace {

void moveFrameTo(QWidget* window, const QRect& now, const QRect& wanted)
{
    // resize() takes the inner size, so only the difference is applied. A frame of 408x332 wanted
    // at 408x300 leaves an inner size of 400x268.
    if (wanted.size() != now.size())
        window->resize(window->size() - (now.size() - wanted.size()));
    if (wanted.topLeft() != now.topLeft())
        window->move(wanted.topLeft()); // a window's position is its frame's
}

} // namespace

void fitOnScreen(QWidget* window)
{
    const QRect now = frameRect(window);
    moveFrameTo(window, now, fitOnScreens(now, availableScreenAreas()));
}

void placeBeside(QWidget* window, const QWidget* main)
{
    // Resizing here sets WA_Resized, which fixes the size that frameRect measures now and that
    // later calls measure too.
    if (!window->testAttribute(Qt::WA_Resized))
        window->resize(plannedSize(window));
    const QRect now = frameRect(window);
    // Clear of the other windows already open beside main.
    std::vector<QRect> others;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w != window && w != main && w->isVisible() && keptOnScreen(w))
            others.push_back(frameRect(w));
    moveFrameTo(window, now, besideWindow(now.size(), frameRect(main), availableScreenAreas(), others));
}

ScreenKeeper::ScreenKeeper(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

ScreenKeeper::~ScreenKeeper()
{
    qApp->removeEventFilter(this);
}

bool ScreenKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (keptOnScreen(w)) {
            // The window manager reports the frame a little after the show.
            QPointer<QWidget> window(w);
            // Fits run at the show, then after 150 ms and 500 ms. QPointer skips a window deleted
            // meanwhile, and maximized or full-screen windows are left alone.
            for (int ms : {0, 150, 500})
                QTimer::singleShot(ms, this, [window] {
                    if (window && window->isVisible() && !window->isMaximized() && !window->isFullScreen())
                        fitOnScreen(window);
                });
        }
    }
    // The event is never consumed, so the window still receives its Show.
    return QObject::eventFilter(watched, event);
}

} // namespace kalvor::ui
