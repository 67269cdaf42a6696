#include "ui/window_places.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSettings>
#include <QWidget>

#include "ui/screen_fit.h"

namespace kalvor::ui {

namespace {
QString settingsKey(const QString& key)
{
    return QStringLiteral("windows/") + key;
}
} // namespace

WindowPlaces::WindowPlaces(QObject* parent) : QObject(parent)
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WindowPlaces::saveAll);
}

// Saving here would reach windows in the middle of their own destruction;
// hiding and quitting have saved them already.
WindowPlaces::~WindowPlaces() = default;

bool WindowPlaces::remember(QWidget* window, const QString& key)
{
    const QByteArray geometry = QSettings().value(settingsKey(key)).toByteArray();
    if (!geometry.isEmpty()) {
        window->restoreGeometry(geometry);
        // Kept from a larger screen or scale, it may no longer fit.
        fitOnScreen(window);
    }
    windows_.emplace_back(window, key);
    window->installEventFilter(this);
    return !geometry.isEmpty();
}

void WindowPlaces::saveAll()
{
    for (auto& [w, key] : windows_)
        if (w && w->isVisible())
            save(w, key);
}

void WindowPlaces::save(QWidget* window, const QString& key)
{
    QSettings settings;
    settings.setValue(settingsKey(key), window->saveGeometry());
}

bool WindowPlaces::eventFilter(QObject* watched, QEvent* event)
{
    // A window being hidden (closing hides it) still knows where it was.
    if (event->type() == QEvent::Hide) {
        for (auto& [w, key] : windows_)
            if (w == watched)
                save(w, key);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kalvor::ui
