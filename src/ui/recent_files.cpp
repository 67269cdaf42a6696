/*
 * Keeps the list under one QSettings key. It is read fresh on every call and written back with
 * sync() after every change.
 */
#include "ui/recent_files.h"

#include <QSettings>

namespace kalvor::ui {

namespace {
const char* kKey = "recentFiles";
} // namespace

QStringList RecentFiles::list() const
{
    return QSettings().value(kKey).toStringList().mid(0, kMax);
}

void RecentFiles::add(const QString& path)
{
    // For [a, b, c], adding b gives [b, a, c]. A new ninth path pushes the oldest one off the end.
    QStringList paths = list();
    paths.removeAll(path);
    paths.prepend(path);
    store(paths.mid(0, kMax));
}

void RecentFiles::remove(const QString& path)
{
    QStringList paths = list();
    paths.removeAll(path);
    store(paths);
}

void RecentFiles::clear()
{
    store({});
}

void RecentFiles::store(const QStringList& paths)
{
    QSettings settings;
    settings.setValue(kKey, paths);
    settings.sync();
}

} // namespace kalvor::ui
