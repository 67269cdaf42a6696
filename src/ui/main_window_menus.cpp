// The main window's menus: each entry is wired to its command where it is
// made, and mirrors the enabled and checked state the core gives it.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "app/clipboard_columns.h"
#include "app/editing.h"
#include "app/editor_state.h"
#include "app/main_form.h"
#include "app/modes.h"
#include "app/play_modes.h"
#include "app/playback_commands.h"
#include "app/port_commands.h"
#include "app/unsaved_work.h"
#include "app/configuration_commands.h"
#include "app/sequence_files.h"
#include "app/sound_commands.h"
#include "ui/about_box.h"
#include "ui/captions_dialog.h"
#include "ui/export_job.h"
#include "ui/main_window.h"
#include "ui/settings_dialog.h"
#include "ui/tap_step_times_mode.h"

namespace kalvor::ui {

namespace {

// "Save Data &As..." names its undo step "Save Data As".
std::string captionOf(QString text)
{
    // Every '&' goes, wherever it stands, so "E&xit" gives "Exit" and "Select &all" gives "Select
    // all".
    text.remove(QLatin1Char('&'));
    // Only a trailing "..." is chopped: "Open Data..." gives "Open Data", while "Paste Inserting
    // Cols." keeps its single dot.
    if (text.endsWith(QLatin1String("...")))
        text.chop(3);
    return text.toStdString();
}

} // namespace

void MainWindow::runAsStep(const QString& caption, const std::function<void()>& command)
{
    run({captionOf(caption), ""}, command);
}

// Makes a menu entry and ties it to a command. When a ControlState is given, the pair goes into
// actionStates_, and the entry mirrors that state's enabled and checked flags. With nullptr,
// nothing here updates the entry: Undo and Redo pass nullptr, and refreshHistoryActions sets them
// instead.
QAction* MainWindow::addCommand(QMenu* menu, const QString& text, const char* objectName, ControlState* state,
                                std::function<void()> command, const QKeySequence& shortcut)
{
    QAction* a = menu->addAction(text);
    a->setObjectName(objectName);
    // An empty sequence, as when the argument is left out, leaves the entry without a shortcut.
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    if (state)
        actionStates_.emplace_back(a, state);
    // The caption is read from the text when the entry is triggered, not when it is made. So an
    // Undo entry captioned "&Undo Paste Inserting Cols." names its step "Undo Paste Inserting
    // Cols".
    connect(a, &QAction::triggered, this, [this, a, command = std::move(command)] { runAsStep(a->text(), command); });
    return a;
}

void MainWindow::buildMenus()
{
    // addMenu appends, so the order of these calls is the order of the menu bar: File, Edit,
    // Tools, Configuration, Window, Help.
    buildFileMenu();
    buildEditMenu();
    buildToolsMenu();
    buildConfigurationMenu();
    windowMenu_ = menuBar()->addMenu("&Window");
    windowMenu_->setObjectName("windowMenu");
    // The menu and the entry that opens it carry the same object name.
    windowMenu_->menuAction()->setObjectName("windowMenu");
    buildHelpMenu();
}

void MainWindow::buildFileMenu()
{
    MainView& v = s_.view;
    fileMenu_ = menuBar()->addMenu("&File");
    QMenu* file = fileMenu_;
    addCommand(file, "New Sequence", "newSequenceAction", &v.newSequenceAction, [this] { newSequenceCommand(s_); });
    addCommand(
        file, "Open Data...", "openDataAction", &v.openDataAction, [this] { openDataCommand(s_); },
        QKeySequence("Ctrl+O"));
    file->addSeparator();
    addCommand(
        file, "Save Data", "saveDataAction", &v.saveDataAction, [this] { saveDataCommand(s_); },
        QKeySequence("Ctrl+S"));
    addCommand(file, "Save Data &As...", "saveDataAsAction", &v.saveDataAsAction, [this] { saveDataAsCommand(s_); });
    // Untitled, Save Data stays disabled (it has no file to write), so its
    // shortcut would do nothing: Ctrl+S then asks for a name instead.
    auto* saveUntitled = new QAction(this);
    saveUntitled->setObjectName("saveUntitledShortcut");
    saveUntitled->setShortcut(QKeySequence("Ctrl+S"));
    // The action is added to the window, not to a menu, so it never shows up and works only
    // through its shortcut.
    addAction(saveUntitled);
    connect(saveUntitled, &QAction::triggered, this,
            [this] { runAsStep("Save Data As...", [this] { saveDataAsCommand(s_); }); });
    // Enabled only while Save Data is disabled and Save As is enabled. So at most one Ctrl+S
    // action is enabled at a time, and the two never compete for the key. Until the first
    // refreshed signal, it keeps a new QAction's default of enabled.
    connect(this, &MainWindow::refreshed, saveUntitled, [this, saveUntitled] {
        saveUntitled->setEnabled(!s_.view.saveDataAction.enabled && s_.view.saveDataAsAction.enabled);
    });
    // The export's work runs beside the window (see export_job.h).
    addCommand(file, "Export ASCII code...", "exportAsciiAction", &v.exportAsciiAction,
               [this] { startExport(*this, s_); });
    file->addSeparator();
    addCommand(file, "Attach Sound...", "attachSoundAction", &s_.sound.attachAction,
               [this] { askAndAttachSound(s_); });
    addCommand(file, "Detach Sound", "detachSoundAction", &s_.sound.detachAction, [this] { detachSound(s_); });
    file->addSeparator();
    addCommand(file, "Import configuration...", "importConfigurationAction", &v.importConfigurationAction,
               [this] { importConfigCommand(s_); });
    addCommand(file, "Save Configuration", "saveConfigurationAction", &v.saveConfigurationAction,
               [this] { saveConfiguration(s_); });
    addCommand(file, "Save configuration as...", "saveConfigurationAsAction", &v.saveConfigurationAsAction,
               [this] { saveConfigurationAs(s_); });
    file->addSeparator();
    // The entry does not close the window itself; exitSoon defers the close.
    exitAction_ = addCommand(file, "E&xit", "exitAction", &v.exitAction, [this] { exitSoon(); });
}

void MainWindow::buildEditMenu()
{
    MainView& v = s_.view;
    QMenu* edit = menuBar()->addMenu("&Edit");
    // The history entries come first, so Undo and Redo head the Edit menu above their own
    // separator.
    addHistoryActions(edit);
    addCommand(
        edit, "Cut Columns", "cutColumnsAction", &v.cutColumnsAction, [this] { cutColumns(s_); },
        QKeySequence("Ctrl+X"));
    addCommand(
        edit, "Copy Cells", "copyCellsAction", &v.copyCellsAction, [this] { copyCells(s_); }, QKeySequence("Ctrl+C"));
    addCommand(edit, "Paste Overwriting Cells", "pasteOverwritingAction", &v.pasteOverwritingAction,
               [this] { pasteOverwriting(s_); });
    // Ctrl+V inserts columns; overwriting cells has no shortcut.
    addCommand(
        edit, "Paste Inserting Cols.", "pasteInsertingAction", &v.pasteInsertingAction, [this] { pasteInserting(s_); },
        QKeySequence("Ctrl+V"));
    addCommand(
        edit, "Insert Column", "insertColumnAction", &v.insertColumnAction, [this] { insertColumn(s_); },
        QKeySequence("Shift+Ins"));
    addCommand(
        edit, "Delete Selected Cols.", "deleteColumnsAction", &v.deleteColumnsAction,
        [this] { deleteSelectedColumns(s_); }, QKeySequence("Shift+Del"));
    addCommand(
        edit, "Bkspace Column", "backspaceColumnAction", &v.backspaceColumnAction, [this] { backspaceColumn(s_); },
        QKeySequence("Alt+Backspace"));
    addCommand(
        edit, "Select &all", "selectAllAction", &v.selectAllAction, [this] { selectAllSteps(s_); },
        QKeySequence("Ctrl+A"));
}

void MainWindow::buildToolsMenu()
{
    MainView& v = s_.view;
    QMenu* tools = menuBar()->addMenu("&Tools");
    toolsMenu_ = tools;
    addCommand(
        tools, "&Play", "playAction", &v.playAction, [this] { playFromMenu(); }, QKeySequence("F5"));
    addCommand(tools, "Play &one Step", "playOneStepAction", &v.playOneStepAction, [this] { playOneStepFromMenu(); });
    // Usable whenever Play all Sequence is.
    addCommand(
        tools, "Play from Current Step", "playFromCurrentStepAction", &v.playButton,
        [this] {
            // The core's flag is read again when the command runs, so it starts only while Play is
            // enabled, whatever the action's own state is.
            if (s_.view.playButton.enabled)
                playFromCurrentStep(s_);
        },
        QKeySequence("Shift+F5"));
    // Checkable entries mirror the core's checked flag through actionStates_.
    addCommand(
        tools, "Loop", "loopAction", &v.loopAction, [this] { toggleLoop(s_); }, QKeySequence("Ctrl+L"))
        ->setCheckable(true);
    addCommand(
        tools, "Tap Step Times", "tapStepTimesAction", &s_.sound.tapAction,
        [this] { startTapStepTimes(*this, s_); }, QKeySequence("Ctrl+T"));
    QMenu* interpolation = tools->addMenu("Interpolation");
    interpolation->menuAction()->setObjectName("interpolationMenu");
    // Slot 0 is empty, so the interpolation code indexes the names directly, and only codes 1 to 3
    // get entries. Code 2, for example, gives "2 - Point Accel", named interpolationAction2, with
    // shortcut Ctrl+F2, and calls setInterpolationCode(s_, 2).
    const char* interpolationNames[] = {"", "Speed constant", "2 - Point Accel", "3 - Point Accel"};
    for (int code = 1; code <= 3; ++code) {
        const QByteArray name = "interpolationAction" + QByteArray::number(code);
        QAction* a = addCommand(
            interpolation, interpolationNames[code], name.constData(), &v.interpolationActions[code],
            [this, code] { setInterpolationCode(s_, code); }, QKeySequence(QStringLiteral("Ctrl+F%1").arg(code)));
        a->setCheckable(true);
    }
}

void MainWindow::buildConfigurationMenu()
{
    MainView& v = s_.view;
    configurationMenu_ = menuBar()->addMenu("&Configuration");
    QMenu* config = configurationMenu_;
    QMenu* baud = config->addMenu("Baudrate");
    baud->menuAction()->setObjectName("baudRateMenu");
    // The two rates are separate checkable entries; which one is checked comes from the core, not
    // from the menu.
    addCommand(baud, "2400 BPS", "baud2400Action", &v.baud2400Action, [this] {
        chooseBaudRate(s_, 2400);
    })->setCheckable(true);
    addCommand(baud, "9600 BPS", "baud9600Action", &v.baud9600Action, [this] {
        chooseBaudRate(s_, 9600);
    })->setCheckable(true);
    commPortMenu_ = config->addMenu("Comm Port");
    commPortMenu_->menuAction()->setObjectName("commPortMenu");
    // The ports are numbered from 1, as commPortActions is indexed here: port 3 gives "Comm3",
    // named commPortAction3, and calls choosePort(s_, 3).
    for (int port = 1; port <= 4; ++port) {
        const QByteArray name = "commPortAction" + QByteArray::number(port);
        addCommand(commPortMenu_, QStringLiteral("Comm%1").arg(port), name.constData(), &v.commPortActions[port],
                   [this, port] { choosePort(s_, port); })
            ->setCheckable(true);
    }
    config->addSeparator();
    // Limits goes through showLimits, which prepares the core and redraws the window before the
    // dialog opens.
    addCommand(config, "Limits...", "limitsAction", &v.limitsAction, [this] { showLimits(); });
    addCommand(config, "Home...", "homePositionsAction", &v.homePositionsAction, [this] { showHomeDialog(s_, this); });
    addCommand(config, "Speed...", "servoSpeedsAction", &v.servoSpeedsAction, [this] { showVelocityDialog(s_, this); });
    addCommand(config, "Caption...", "servoCaptionsAction", &v.servoCaptionsAction,
               [this] { showCaptionsDialog(s_, this); });
}

void MainWindow::buildHelpMenu()
{
    MainView& v = s_.view;
    QMenu* help = menuBar()->addMenu("&Help");
    addCommand(
        help, "Contents", "helpContentsAction", &v.helpContentsAction, [this] { openHelpContents(); },
        QKeySequence("F1"));
    addCommand(help, "About...", "aboutAction", &v.aboutAction, [this] { showAbout(); });
}

void MainWindow::playFromMenu()
{
    // F5 and the menu entry do nothing while the Play button is disabled, even if the entry itself
    // is enabled.
    if (s_.view.playButton.enabled)
        playAllSequence(s_);
}

void MainWindow::playOneStepFromMenu()
{
    // This checks the button's flag, not the entry's own playOneStepAction state.
    if (s_.view.playOneStepButton.enabled)
        playOneStep(s_);
}

void MainWindow::showLimits()
{
    // The core is prepared first, so the redraw that follows and the dialog both see the new
    // state.
    openLimitsDialog(s_);
    refresh(); // show Off Line behind the dialog
    showLimitsDialog(s_, this);
}

void MainWindow::showAbout()
{
    // The box lives on the stack and runs modally, so it is gone when exec returns.
    AboutBox box(this);
    box.exec();
}

void MainWindow::openHelpContents()
{
    // The window opens no help itself; whatever is connected to this signal does.
    emit helpContentsRequested();
}

void MainWindow::exitSoon()
{
    // Closing waits for the running command to end, so close just after it.
    QTimer::singleShot(0, this, [this] { close(); });
}

} // namespace kalvor::ui
