#pragma once
// Windows come back where the user left them: each remembered window's
// geometry is kept in the user's settings (QSettings) when it is hidden or
// the program ends, and restored when it is remembered at start.
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class QWidget;

namespace kalvor::ui {

class WindowPlaces : public QObject {
    Q_OBJECT
public:
    explicit WindowPlaces(QObject* parent = nullptr);
    ~WindowPlaces() override;

    // Restores the window's last place, if one was kept (true then), moved
    // onto a screen where it no longer fits, and keeps it from now on.
    bool remember(QWidget* window, const QString& key);
    void saveAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void save(QWidget* window, const QString& key);
    std::vector<std::pair<QPointer<QWidget>, QString>> windows_;
};

} // namespace kalvor::ui
