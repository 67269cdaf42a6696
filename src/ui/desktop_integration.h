#pragma once
// What makes the main window a desktop citizen, added from outside so the
// window itself stays as it is: File > Recent Files, opening a file given on
// the command line or dropped on the window, remembered window places,
// Configuration > Serial Ports..., and Help > Contents showing the guide.
#include <QObject>
#include <QPointer>
#include <memory>
#include <string>

#include "ui/recent_files.h"
#include "ui/window_places.h"

class QMenu;
class QMimeData;

namespace kalvor {
struct EditorState;
} // namespace kalvor

namespace kalvor::ui {

class HelpWindow;
class MainWindow;

class DesktopIntegration : public QObject {
    Q_OBJECT
public:
    // `session` is the one `window` shows; devRoot stands for /dev.
    DesktopIntegration(MainWindow& window, EditorState& session, std::string devRoot = "/dev");
    ~DesktopIntegration() override;

    // A .KLV opens as File > Open Data would; a .CFG imports as Import
    // configuration... would. Anything else opens as a data file. The path
    // is the file name's bytes, which need not be UTF-8.
    void openPath(const std::string& path);
    void openFile(const QString& path);
    void openRecent(const QString& path);
    void showSerialPorts();
    void showSendShow();
    void showHelp();

    WindowPlaces& places() { return places_; }
    QMenu* recentMenu() const { return recent_; }
    HelpWindow* helpWindow() const;

signals:
    // Serial Ports... has written new choices to ports.ini.
    void serialPortsSaved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void noteFileInUse();
    void fillRecentMenu();
    static std::string droppedFile(const QMimeData* mime);

    MainWindow& w_;
    EditorState& s_;
    std::string devRoot_;
    RecentFiles recentFiles_;
    WindowPlaces places_;
    QMenu* recent_ = nullptr;
    QPointer<HelpWindow> help_;
    int dataFileUsesSeen_ = 0;
};

} // namespace kalvor::ui
