/*
 * Adds a Recent Files submenu, a Serial Ports action, a Send Show action, a help window and file
 * drops to an existing main window from outside. Every way of opening a file (the recent list, a
 * drop, openFile) ends in openPath, which picks by the name's ending between importing a
 * configuration and opening data, each run as a main-window command. The recent list is fed from
 * the window's refreshed signal: noteFileInUse compares the session's use counter with the last
 * one seen, so only a new open or save moves a file to the top. Paths travel as bytes, and
 * storedFileName and fileNameFromStored convert them for the list.
 */
#include "ui/desktop_integration.h"

#include <memory>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <cctype>
#include <filesystem>

#include "app/edit_history.h"
#include "app/editor_state.h"
#include "app/unsaved_work.h"
#include "desktop/ports_ini_writer.h"
#include "app/port_commands.h"
#include "app/configuration_commands.h"
#include "app/sequence_files.h"
#include "app/show_send.h"
#include "ui/file_names.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/ports_dialog.h"
#include "ui/send_show_dialog.h"

namespace kalvor::ui {

namespace {

// The name's ending, in any case: ".cfg" for ".CFG".
std::string endingOf(const std::string& path)
{
    // Only the last component is examined, so a dot in a directory name is never taken for the
    // ending: "/a.b/show" gives an empty ending.
    const std::string name = std::filesystem::path(path).filename().string();
    const auto dot = name.find_last_of('.');
    std::string ending = dot == std::string::npos ? std::string() : name.substr(dot);
    // Going through unsigned char keeps bytes above 127 in the range tolower accepts.
    for (char& c : ending)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ending;
}

} // namespace

DesktopIntegration::DesktopIntegration(MainWindow& window, EditorState& session, std::string devRoot)
    : QObject(&window), w_(window), s_(session), devRoot_(std::move(devRoot))
{
    QMenu* file = w_.fileMenu();
    recent_ = new QMenu(QStringLiteral("Recent Files"), file);
    recent_->menuAction()->setObjectName("recentFilesMenu");
    // Just above Exit, after the configuration commands.
    file->insertMenu(w_.exitAction(), recent_);
    // The separator is also placed before Exit, so it lands between the new submenu and Exit.
    file->insertSeparator(w_.exitAction());
    // The menu is rebuilt each time it opens, so the "(gone)" marks follow the disk at that
    // moment; the call below fills it once so it has entries before it is first shown.
    connect(recent_, &QMenu::aboutToShow, this, &DesktopIntegration::fillRecentMenu);
    fillRecentMenu();

    QMenu* config = w_.configurationMenu();
    auto* ports = new QAction(QStringLiteral("Serial Ports..."), config);
    ports->setObjectName("serialPortsAction");
    const auto actions = config->actions();
    const auto commPort = actions.indexOf(w_.commPortMenu()->menuAction());
    // Serial Ports goes right after the Comm Port submenu; when that submenu is the last entry,
    // nullptr appends the action at the end.
    config->insertAction(commPort + 1 < actions.size() ? actions[commPort + 1] : nullptr, ports);
    connect(ports, &QAction::triggered, this, &DesktopIntegration::showSerialPorts);
    QMenu* tools = w_.toolsMenu();
    tools->addSeparator();
    auto* sendShow = tools->addAction(QStringLiteral("Send Show to Board..."));
    sendShow->setObjectName("sendShowAction");
    connect(sendShow, &QAction::triggered, this, &DesktopIntegration::showSendShow);
    connect(&w_, &MainWindow::helpContentsRequested, this, &DesktopIntegration::showHelp);

    w_.setAcceptDrops(true);
    // Drops on any of the window's controls (the notes box takes text drops
    // of its own) reach the filter first.
    qApp->installEventFilter(this);
    connect(&w_, &MainWindow::refreshed, this, &DesktopIntegration::noteFileInUse);
    places_.remember(&w_, QStringLiteral("main"));
}

DesktopIntegration::~DesktopIntegration()
{
    qApp->removeEventFilter(this);
    if (help_)
        delete help_;
}

void DesktopIntegration::openPath(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // If the path cannot be made absolute it is used as given; otherwise normalising makes
    // different relative spellings of one file give a single path.
    const std::string p = ec ? path : absolute.lexically_normal().string();
    // Anything not ending in .cfg, including .klv and names with no ending, opens as data.
    if (endingOf(path) == ".cfg")
        w_.run({"Import configuration", ""}, [this, p] { importConfigPathCommand(s_, p); });
    else
        w_.run({"Open Data", ""}, [this, p] { openDataPathCommand(s_, p); });
}

void DesktopIntegration::openFile(const QString& path)
{
    openPath(QFile::encodeName(path).toStdString());
}

void DesktopIntegration::openRecent(const QString& path)
{
    // A stored entry may be a file URL carrying non-UTF-8 bytes, so it is turned back into bytes
    // before the disk is checked.
    const std::string p = fileNameFromStored(path);
    std::error_code ec;
    // With the error_code overload a failed check counts as missing instead of throwing; a missing
    // file is dropped from the list rather than opened.
    if (!std::filesystem::exists(p, ec)) {
        recentFiles_.remove(path);
        w_.run([this, p] { s_.setStatus("Recent file " + p + " no longer exists; removed from the list."); });
        return;
    }
    openPath(p);
}

void DesktopIntegration::noteFileInUse()
{
    // A data file was opened or saved: it goes to the top of the list.
    if (s_.view.dataFileUses == dataFileUsesSeen_)
        return;
    // The counter is taken before the empty check, so a use without a file name is not looked at
    // again.
    dataFileUsesSeen_ = s_.view.dataFileUses;
    if (!s_.view.dataFileInUse.empty())
        recentFiles_.add(storedFileName(s_.view.dataFileInUse));
}

void DesktopIntegration::fillRecentMenu()
{
    recent_->clear();
    const QStringList paths = recentFiles_.list();
    // n numbers the entries from 1 and becomes each entry's key through the "&" before it.
    int n = 0;
    for (const QString& path : paths) {
        ++n;
        const std::string bytes = fileNameFromStored(path);
        // An "&" in a name would mark the next letter as the entry's key.
        QString text = QStringLiteral("&%1 %2").arg(n).arg(
            QFile::decodeName(QByteArray::fromStdString(bytes)).replace(QLatin1Char('&'), QStringLiteral("&&")));
        std::error_code ec;
        // A missing file keeps its place but is labelled; choosing it removes it through
        // openRecent.
        if (!std::filesystem::exists(bytes, ec))
            text += QStringLiteral(" (gone)");
        QAction* a = recent_->addAction(text);
        a->setObjectName(QStringLiteral("recentFileAction%1").arg(n));
        a->setData(path);
        connect(a, &QAction::triggered, this, [this, path] { openRecent(path); });
    }
    // An empty list shows a disabled placeholder, and Clear below is disabled too.
    if (paths.isEmpty()) {
        QAction* none = recent_->addAction(QStringLiteral("(none)"));
        none->setEnabled(false);
    }
    recent_->addSeparator();
    QAction* clear = recent_->addAction(QStringLiteral("Clear Recent Files"));
    clear->setObjectName("clearRecentFilesAction");
    clear->setEnabled(!paths.isEmpty());
    connect(clear, &QAction::triggered, this, [this] {
        recentFiles_.clear();
        fillRecentMenu();
    });
}

void DesktopIntegration::showSerialPorts()
{
    PortsDialog dialog(s_.configDir, devRoot_, &w_);
    // The flag is shared between copies of the callback, so the later hold call sees what the
    // release call recorded.
    auto lineWasOpen = std::make_shared<bool>(false);
    dialog.enableProbe(s_.robot.baudRate, [this, lineWasOpen](bool hold) {
        // On release the board's line is freed and whether it had been open is remembered; on hold
        // it is restored only if it was open, so a closed line stays closed.
        if (!hold)
            *lineWasOpen = releaseLineForBoard(s_);
        else if (*lineWasOpen)
            restoreLineAfterBoard(s_);
    });
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::string error;
    // On failure the error goes to the status line, nothing is signalled and the port is not
    // reopened.
    if (!savePortChoices(s_.configDir, dialog.choices(), &error)) {
        w_.run([this, error] { s_.setStatus("Serial ports not saved: " + error); });
        return;
    }
    emit serialPortsSaved();
    // The port in use may now be another device: open it afresh.
    w_.run([this] {
        const int n = s_.robot.commPort;
        // Only ports 1 to 4 are reopened; any other number just reports the save.
        if (n >= 1 && n <= 4)
            choosePort(s_, n);
        else
            s_.setStatus("Serial ports saved.");
    });
}

void DesktopIntegration::showSendShow()
{
    // Nothing opens while the window reports it is working.
    if (w_.working())
        return;
    SendShowDialog dialog(s_, &w_);
    dialog.exec();
}

HelpWindow* DesktopIntegration::helpWindow() const
{
    return help_.data();
}

void DesktopIntegration::showHelp()
{
    // The window is made on first request and reused; because help_ is a QPointer, a window
    // deleted elsewhere reads as null and is made again.
    if (!help_) {
        help_ = new HelpWindow(&w_);
        places_.remember(help_, QStringLiteral("help"));
    }
    help_->show();
    help_->raise();
    help_->activateWindow();
}

std::string DesktopIntegration::droppedFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    // The first URL whose name ends in .klv or .cfg wins; non-local URLs give an empty path with
    // no ending and are passed over.
    for (const QUrl& url : mime->urls()) {
        const std::string path = fileNameBytes(url);
        if (endingOf(path) == ".klv" || endingOf(path) == ".cfg")
            return path;
    }
    return {};
}

bool DesktopIntegration::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // Only drag and drop events are examined; all others pass through untouched.
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only widgets inside the main window qualify, so drops on other top-level windows such as
    // help fall through.
    if (!widget || widget->window() != &w_)
        return QObject::eventFilter(watched, event);
    auto* drop = static_cast<QDropEvent*>(event);
    const std::string path = droppedFile(drop->mimeData());
    // A drag carrying no usable file is left to the widget under it, so the notes box still takes
    // text.
    if (path.empty())
        return QObject::eventFilter(watched, event);
    // Accepting on DragEnter and DragMove is what lets the drop arrive; returning true keeps the
    // widget under the pointer from handling it.
    drop->acceptProposedAction();
    if (type == QEvent::Drop)
        // After the drag has ended, so that the command runs outside it.
        QMetaObject::invokeMethod(
            this, [this, path] { openPath(path); }, Qt::QueuedConnection);
    return true;
}

} // namespace kalvor::ui
