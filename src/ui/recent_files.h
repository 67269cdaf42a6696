#pragma once
// The data files last opened or saved, newest first, kept in the user's
// settings (QSettings) so that the list outlives the program.
#include <QStringList>

namespace kalvor::ui {

class RecentFiles {
public:
    static constexpr int kMax = 8;

    QStringList list() const;
    // Puts the path first, once; the oldest beyond kMax drop off.
    void add(const QString& path);
    void remove(const QString& path);
    void clear();

private:
    void store(const QStringList& paths);
};

} // namespace kalvor::ui
