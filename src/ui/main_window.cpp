#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QKeyEvent>
#include <QSlider>
#include <QStatusBar>
#include <QTextCursor>
#include <QTime>
#include <QTimer>

#include "app/edit_history.h"
#include "app/main_form.h"
#include "app/editor_state.h"
#include "app/session_history.h"
#include "app/unsaved_work.h"
#include "app/live_moves.h"
#include "app/modes.h"
#include "app/port_commands.h"
#include "app/step_time_proposal.h"
#include "app/export_commands.h"
#include "app/playback_commands.h"
#include "app/configuration_commands.h"
#include "app/sequence_files.h"
#include "app/editing.h"
#include "app/clipboard_columns.h"
#include "ui/about_box.h"
#include "ui/captions_dialog.h"
#include "ui/settings_dialog.h"
#include "ui/grid_view.h"
#include "ui/input_gate.h"
#include "ui/pictures.h"
#include "ui/plain_text.h"
#include "ui/position_bar.h"
#include "ui/stop_control.h"
#include "ui/twips.h"

namespace kalvor::ui {

namespace {

QString qs(const std::string& s)
{
    return fromCore(s);
}

// "Save Data &As..." names its undo step "Save Data As".
std::string captionOf(QString text)
{
    text.remove(QLatin1Char('&'));
    if (text.endsWith(QLatin1String("...")))
        text.chop(3);
    return text.toStdString();
}

// The notes keep CR LF line ends, as their files do; the text box uses LF.
QString notesForBox(const std::string& s)
{
    QString t = qs(s);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

QColor barColour(BarColour c)
{
    switch (c) {
    case BarColour::LightGreen: return QColor(192, 255, 192);
    case BarColour::LightRed: return QColor(255, 192, 192);
    case BarColour::White: break;
    }
    return Qt::white;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, int x, int y, int w = 1695, int h = 375)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(tw(x), tw(y), tw(w), tw(h));
    return b;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->move(tw(x), tw(y));
    l->adjustSize();
    return l;
}

} // namespace

MainWindow::MainWindow(EditorState& session, QWidget* parent) : QMainWindow(parent), s_(session)
{
    setObjectName("frmMain");
    gate_ = new InputGate(this);
    buildControls();
    // Esc and the Stop control ask the motion to stop; the sending loops poll
    // the request. Both are consumed there.
    gate_->setStopHook([this](QObject* receiver, QEvent* e) {
        stop_->takeStop(receiver, e);
        return false;
    });
    buildMenus();
    // The window is given in twips including its frame; here we size the inside.
    // Other platforms' fonts and frames differ in size: keep every grid row in view.
    const int extra =
        std::max(0, grid_->fullHeight() - (tw(7005) - tw(2160) - tw(375) - tw(420) - menuBar()->sizeHint().height()));
    resize(tw(9015), tw(7005) + extra);
    move(tw(1245), tw(1545));
    s_.onWorkProgress = [this] { pumpDuringWork(); };
    refresh();
}

MainWindow::~MainWindow()
{
    // Tearing the window down moves the focus out of its controls; their
    // handlers must not run on a window that is half gone.
    for (PositionBar* bar : bars_)
        bar->disconnect(this);
    txtdT_->removeEventFilter(this);
}

void MainWindow::buildControls()
{
    central_ = new QWidget(this);
    setCentralWidget(central_);

    txtInfo_ = new QPlainTextEdit(central_);
    txtInfo_->setObjectName("txtInfo");
    txtInfo_->setGeometry(tw(120), tw(1080), tw(2415), tw(1935));
    txtInfo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtInfo_->setTabChangesFocus(true);
    // Ctrl+Z in the box undoes through the window's history, notes included.
    txtInfo_->setUndoRedoEnabled(false);
    txtInfo_->installEventFilter(this);
    connect(txtInfo_, &QPlainTextEdit::textChanged, this, [this] {
        if (refreshing_)
            return;
        QString typed = txtInfo_->toPlainText();
        typed.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        editNotes(s_, typed.toStdString());
        recordEdit(s_, {"Notes", "notes"});
        refreshHistoryActions();
        // Characters the file cannot hold were replaced: show what is kept.
        const QString kept = notesForBox(s_.view.txtInfo);
        if (kept != txtInfo_->toPlainText()) {
            refreshing_ = true;
            QTextCursor c = txtInfo_->textCursor();
            const int pos = c.position();
            txtInfo_->setPlainText(kept);
            c = txtInfo_->textCursor();
            c.setPosition(std::min(pos, static_cast<int>(kept.size())));
            txtInfo_->setTextCursor(c);
            refreshing_ = false;
        }
    });

    lblTime_ = new QGroupBox("Time set", central_);
    lblTime_->setObjectName("lblTime");
    lblTime_->setGeometry(tw(6960), 0, tw(1815), tw(1935));
    sldSpeed_ = new QSlider(Qt::Horizontal, lblTime_);
    sldSpeed_->setObjectName("sldSpeed");
    sldSpeed_->setRange(1, 5);
    sldSpeed_->setPageStep(1);
    sldSpeed_->setTickPosition(QSlider::TicksBelow);
    sldSpeed_->setGeometry(tw(120), tw(240), tw(1575), tw(375));
    connect(sldSpeed_, &QSlider::valueChanged, this, [this](int v) {
        if (!refreshing_)
            run({"Speed", ""}, [this, v] { setSpeed(s_, v); });
    });
    lblSpeed_ = label(lblTime_, "lblSpeed", "Speed: Medium", 120, 720);
    lblSpeed_->setMinimumWidth(tw(1575));
    auto* cmdAutotime = button(lblTime_, "cmdAutotime", "&Autotime", 120, 960, 1575, 375);
    label(lblTime_, "lbldT", "dT:", 120, 1500);
    txtdT_ = new QLineEdit(lblTime_);
    txtdT_->setObjectName("txtdT");
    txtdT_->setGeometry(tw(480), tw(1440), tw(735), tw(375));
    // Step times are whole hundredths: typed characters other than digits are
    // refused (see eventFilter) and pasted ones dropped by the core. No
    // validator: the box must still take Enter and Backspace when it shows a
    // cell that came from a file as it is.
    txtdT_->installEventFilter(this);
    // Typing a step time, Enter and leaving the box make one undo step.
    auto stepTime = [this] { return EditLabel{"Step Time", "dT " + std::to_string(s_.grid.Col())}; };
    connect(txtdT_, &QLineEdit::textEdited, this, [this, stepTime](const QString& t) {
        run(stepTime(), [this, t] { editStepTimeBox(s_, t.toStdString()); });
    });
    connect(txtdT_, &QLineEdit::returnPressed, this,
            [this, stepTime] { run(stepTime(), [this] { enterStepTimeBox(s_); }); });
    label(lblTime_, "lblUnidade", "1/100s", 1250, 1500);

    auto* grdMode = new QGroupBox("Mode", central_);
    grdMode->setObjectName("grdMode");
    grdMode->setGeometry(tw(4920), 0, tw(1695), tw(975));
    optOnLine_ = new QRadioButton("On Line", grdMode);
    optOnLine_->setObjectName("optOnLine");
    optOnLine_->setAutoExclusive(false);
    optOnLine_->move(tw(120), tw(240));
    optOffLine_ = new QRadioButton("Off Line", grdMode);
    optOffLine_->setObjectName("optOffLine");
    optOffLine_->setAutoExclusive(false);
    optOffLine_->move(tw(120), tw(600));
    // A click on the mode already selected changes nothing.
    connect(optOnLine_, &QRadioButton::clicked, this, [this] {
        if (s_.view.optOnLine)
            refresh();
        else
            run({"On Line", ""}, [this] { goOnLine(s_); });
    });
    connect(optOffLine_, &QRadioButton::clicked, this, [this] {
        if (s_.view.optOffLine)
            refresh();
        else
            run({"Off Line", ""}, [this] { goOffLine(s_); });
    });

    auto* cmdGoFirst = button(central_, "cmdGoFirst", "&Go to First Col", 2880, 1080);
    auto* cmdHome = button(central_, "cmdHome", "&Home Servos", 2880, 1560);
    auto* cmdPlayOne = button(central_, "cmdPlayOne", "Play &one Step", 4920, 1080);
    auto* cmdPlay = button(central_, "cmdPlay", "&Play all Sequence", 4920, 1560);
    bindState(cmdAutotime, &s_.view.cmdAutotime);
    bindState(cmdGoFirst, &s_.view.cmdGoFirst);
    bindState(cmdHome, &s_.view.cmdHome);
    bindState(cmdPlayOne, &s_.view.cmdPlayOne);
    bindState(cmdPlay, &s_.view.cmdPlay);
    // While a motion runs, this button stops it.
    stop_ = new StopControl(s_, cmdPlay, this);
    for (QPushButton* b : {cmdAutotime, cmdGoFirst, cmdHome, cmdPlayOne, cmdPlay}) {
        const QString name = b->objectName();
        connect(b, &QPushButton::clicked, this, [this, name, b] {
            auto it = handlers_.find(name);
            if (it != handlers_.end())
                run({captionOf(b->text()), ""}, it->second);
        });
    }
    handlers_["cmdGoFirst"] = [this] { goToFirstStep(s_); };
    handlers_["cmdAutotime"] = [this] { proposeStepTimes(s_); };
    handlers_["cmdPlay"] = [this] { playSequence(s_); };
    handlers_["cmdPlayOne"] = [this] { playOneStep(s_); };
    handlers_["cmdHome"] = [this] {
        homeServosAndFocusGrid(s_);
        s_.view.focus = FocusTarget::Grid;
    };

    auto* grdMove = new QGroupBox("Move", central_);
    grdMove->setObjectName("grdMove");
    grdMove->setGeometry(tw(120), tw(3120), tw(2415), tw(3375));
    for (int i = 0; i < 8; ++i) {
        auto* bar = new PositionBar(i, grdMove);
        bar->setObjectName(QStringLiteral("picDrag%1").arg(i));
        bar->setGeometry(tw(480), tw(240 + 360 * i), tw(1815), tw(375));
        bars_[i] = bar;
        auto* l = new QLabel(QString::number(i + 1), grdMove);
        l->setObjectName(QStringLiteral("lblMove%1").arg(i));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setGeometry(tw(30), tw(360 + 360 * i) - 3, tw(420), tw(255) + 4);
        showPlainText(l); // captions come from files and the user
        lblMove_[i] = l;
        // One drag is one undo step, and so is a run of arrow keys in one cell.
        const std::string caption = "Move Servo " + std::to_string(i + 1);
        auto dragLabel = [this, caption](int k) {
            return EditLabel{caption, "drag " + std::to_string(k) + " " + std::to_string(dragSerial_)};
        };
        connect(bar, &PositionBar::focusIn, this, [this, caption](int k, bool chosen) {
            // While a command runs or its result is shown, the focus moves
            // only because the program moved it (a disabled button hands it
            // on): that is no choice of the user's.
            const bool byUser = chosen && !busy_ && !refreshing_;
            run({caption, ""}, [this, k, byUser] { barFocused(s_, k, byUser); });
        });
        connect(bar, &PositionBar::focusOut, this, [this, caption](int k) {
            if (!refreshing_)
                run({caption, ""}, [this, k] { barUnfocused(s_, k); });
        });
        connect(bar, &PositionBar::pressed, this, [this, dragLabel](int k, int button, double x) {
            ++dragSerial_;
            run(dragLabel(k), [this, k, button, x] { barPressed(s_, k, button, x); });
        });
        connect(bar, &PositionBar::dragged, this, [this, dragLabel](int k, int buttons, double x) {
            if (buttons)
                run(dragLabel(k), [this, k, buttons, x] { barDragged(s_, k, buttons, x); });
        });
        connect(bar, &PositionBar::arrowKey, this, [this, caption](int k, int key) {
            const std::string cell = std::to_string(k) + " " + std::to_string(s_.grid.Col());
            run({caption, "arrows " + cell}, [this, k, key] { barArrowKey(s_, k, key); });
        });
    }

    grid_ = new GridView(s_, central_);
    grid_->setObjectName("Grid1");
    grid_->setCornerPicture(kalvorPicture(QSize(tw(810), tw(1035))));
    grid_->setGeometry(tw(2880), tw(2160), tw(5895), tw(3975));
    connect(grid_, &GridView::edited, this, [this] { refresh(); });
    // Keys typed into one cell make one undo step; a key or a click that
    // adds a column at the end is a step of its own.
    grid_->setRunner([this](const GridView::Input& in, const std::function<void()>& call) {
        EditLabel label{"Typing", in.key ? "cell " + std::to_string(in.row) + " " + std::to_string(in.col) : ""};
        const int cols = s_.grid.Cols();
        run(label, [&] {
            call();
            if (s_.grid.Cols() != cols)
                label = EditLabel{"New Column", ""};
        });
    });

    progress_ = new QProgressBar(central_);
    progress_->setObjectName("ProgressBar1");
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    progress_->setGeometry(tw(2880), grid_->geometry().bottom() + 1, tw(5895), tw(375));

    statusText_ = new QLabel(this);
    statusText_->setObjectName("statusText");
    showPlainText(statusText_); // statuses name files and ports
    statusTime_ = new QLabel(this);
    statusTime_->setObjectName("statusTime");
    auto* bar = new QStatusBar(this);
    bar->setObjectName("StatusBar1");
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(tw(420));
    bar->addWidget(statusText_, 1);
    bar->addPermanentWidget(statusTime_);
    setStatusBar(bar);
    auto* clock = new QTimer(this);
    connect(clock, &QTimer::timeout, this, [this] { statusTime_->setText(QTime::currentTime().toString("HH:mm")); });
    clock->start(1000);
    statusTime_->setText(QTime::currentTime().toString("HH:mm"));
}

QAction* MainWindow::addAction(QMenu* menu, const QString& text, const char* name, const QKeySequence& shortcut)
{
    auto* a = menu->addAction(text);
    a->setObjectName(name);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    const QString key = name;
    connect(a, &QAction::triggered, this, [this, key, a] {
        auto it = handlers_.find(key);
        if (it != handlers_.end())
            run({captionOf(a->text()), ""}, it->second);
    });
    return a;
}

void MainWindow::bindState(QAction* action, ControlState* state)
{
    actionStates_.emplace_back(action, state);
}

void MainWindow::bindState(QPushButton* b, ControlState* state)
{
    buttonStates_.emplace_back(b, state);
}

void MainWindow::setHandler(const QString& objectName, const std::function<void()>& handler)
{
    handlers_[objectName] = handler;
}

void MainWindow::buildMenus()
{
    MainView& v = s_.view;
    QMenu* file = menuBar()->addMenu("&File");
    bindState(addAction(file, "New Sequence", "mnuNew"), &v.mnuNew);
    bindState(addAction(file, "Open Data...", "mnuOpen", QKeySequence("Ctrl+O")), &v.mnuOpen);
    file->addSeparator();
    bindState(addAction(file, "Save Data", "mnuSave", QKeySequence("Ctrl+S")), &v.mnuSave);
    bindState(addAction(file, "Save Data &As...", "mnuSaveAs"), &v.mnuSaveAs);
    bindState(addAction(file, "Export ASCII code...", "mnuExport_ASCII"), &v.mnuExport_ASCII);
    file->addSeparator();
    bindState(addAction(file, "Import configuration...", "mnuImp_Config"), &v.mnuImp_Config);
    bindState(addAction(file, "Save Configuration", "mnuSVConfig"), &v.mnuSVConfig);
    bindState(addAction(file, "Save configuration as...", "SV_Config"), &v.SV_Config);
    file->addSeparator();
    bindState(addAction(file, "E&xit", "mnuExit"), &v.mnuExit);

    QMenu* edit = menuBar()->addMenu("&Edit");
    addHistoryActions(edit);
    bindState(addAction(edit, "Cut Columns", "mnuCut", QKeySequence("Ctrl+X")), &v.mnuCut);
    bindState(addAction(edit, "Copy Cells", "mnuCopy", QKeySequence("Ctrl+C")), &v.mnuCopy);
    bindState(addAction(edit, "Paste Overwriting Cells", "mnuPasteOvr"), &v.mnuPasteOvr);
    bindState(addAction(edit, "Paste Inserting Cols.", "mnuPasteIns", QKeySequence("Ctrl+V")), &v.mnuPasteIns);
    bindState(addAction(edit, "Insert Column", "mnuInsert", QKeySequence("Shift+Ins")), &v.mnuInsert);
    bindState(addAction(edit, "Delete Selected Cols.", "mnuDelete", QKeySequence("Shift+Del")), &v.mnuDelete);
    bindState(addAction(edit, "Bkspace Column", "mnuBkspace", QKeySequence("Alt+Backspace")), &v.mnuBkspace);
    bindState(addAction(edit, "Select &all", "mnuSelectAll", QKeySequence("Ctrl+A")), &v.mnuSelectAll);

    QMenu* tools = menuBar()->addMenu("&Tools");
    bindState(addAction(tools, "&Play", "mnuPlay", QKeySequence("F5")), &v.mnuPlay);
    bindState(addAction(tools, "Play &one Step", "mnuPlayOne"), &v.mnuPlayOne);
    QMenu* interp = tools->addMenu("Interpolation");
    interp->menuAction()->setObjectName("mnuInterpolation");
    const char* interpNames[] = {"", "Speed constant", "2 - Point Accel", "3 - Point Accel"};
    for (int i = 1; i <= 3; ++i) {
        const QByteArray name = QByteArray("mnuInterp") + QByteArray::number(i);
        QAction* a =
            addAction(interp, interpNames[i], name.constData(), QKeySequence(QStringLiteral("Ctrl+F%1").arg(i)));
        a->setCheckable(true);
        bindState(a, &v.mnuInterp[i]);
        handlers_[QString::fromLatin1(name)] = [this, i] { setInterpolationCode(s_, i); };
    }

    QMenu* config = menuBar()->addMenu("&Configuration");
    QMenu* baud = config->addMenu("Baudrate");
    baud->menuAction()->setObjectName("mnuBaudrate");
    QAction* b2400 = addAction(baud, "2400 BPS", "mnuBaudrate_2400");
    QAction* b9600 = addAction(baud, "9600 BPS", "mnuBaudrate_9600");
    b2400->setCheckable(true);
    b9600->setCheckable(true);
    bindState(b2400, &v.mnuBaudrate_2400);
    bindState(b9600, &v.mnuBaudrate_9600);
    QMenu* comm = config->addMenu("Comm Port");
    comm->menuAction()->setObjectName("mnuCommPort");
    for (int i = 1; i <= 4; ++i) {
        const QByteArray name = QByteArray("mnuComm") + QByteArray::number(i);
        QAction* a = addAction(comm, QStringLiteral("Comm%1").arg(i), name.constData());
        a->setCheckable(true);
        bindState(a, &v.mnuComm[i]);
        handlers_[QString::fromLatin1(name)] = [this, i] { choosePort(s_, i); };
    }
    config->addSeparator();
    bindState(addAction(config, "Limits...", "mnuLimits"), &v.mnuLimits);
    bindState(addAction(config, "Home...", "mnuHome"), &v.mnuHome);
    bindState(addAction(config, "Speed...", "mnuSpeed"), &v.mnuSpeed);
    bindState(addAction(config, "Caption...", "mnuServoCapt"), &v.mnuServoCapt);

    windowMenu_ = menuBar()->addMenu("&Window");
    windowMenu_->setObjectName("mnuWindow");
    windowMenu_->menuAction()->setObjectName("mnuWindow");

    QMenu* help = menuBar()->addMenu("&Help");
    bindState(addAction(help, "Contents", "mnuContents", QKeySequence("F1")), &v.mnuContents);
    bindState(addAction(help, "About...", "mnuAbout"), &v.mnuAbout);

    handlers_["mnuNew"] = [this] { newSequenceCommand(s_); };
    // Closing waits for the running command to end, so close just after it.
    handlers_["mnuExit"] = [this] { QTimer::singleShot(0, this, [this] { close(); }); };
    handlers_["mnuSelectAll"] = [this] { selectAllSteps(s_); };
    handlers_["mnuBaudrate_2400"] = [this] { chooseBaudRate(s_, 2400); };
    handlers_["mnuBaudrate_9600"] = [this] { chooseBaudRate(s_, 9600); };
    handlers_["mnuContents"] = [this] { showHelpContents(s_); };
    handlers_["mnuAbout"] = [this] {
        AboutBox box(this);
        box.exec();
    };
    // The Tools entries run the buttons of the same captions, when those are usable.
    handlers_["mnuPlay"] = [this] {
        if (s_.view.cmdPlay.enabled && handlers_.count("cmdPlay"))
            handlers_["cmdPlay"]();
    };
    handlers_["mnuPlayOne"] = [this] {
        if (s_.view.cmdPlayOne.enabled && handlers_.count("cmdPlayOne"))
            handlers_["cmdPlayOne"]();
    };
    handlers_["mnuLimits"] = [this] {
        openLimitsDialog(s_);
        refresh(); // show Off Line behind the dialog
        showLimitsDialog(s_, this);
    };
    handlers_["mnuHome"] = [this] { showHomeDialog(s_, this); };
    handlers_["mnuSpeed"] = [this] { showVelocityDialog(s_, this); };
    handlers_["mnuServoCapt"] = [this] { showCaptionsDialog(s_, this); };
    handlers_["mnuOpen"] = [this] { openDataCommand(s_); };
    handlers_["mnuSave"] = [this] { saveDataCommand(s_); };
    handlers_["mnuSaveAs"] = [this] { saveDataAsCommand(s_); };
    handlers_["mnuExport_ASCII"] = [this] { askAndExportAscii(s_); };
    handlers_["mnuImp_Config"] = [this] { importConfigCommand(s_); };
    handlers_["mnuSVConfig"] = [this] { saveConfiguration(s_); };
    handlers_["SV_Config"] = [this] { saveConfigurationAs(s_); };
    handlers_["mnuCut"] = [this] { cutColumns(s_); };
    handlers_["mnuCopy"] = [this] { copyCells(s_); };
    handlers_["mnuPasteOvr"] = [this] { pasteOverwriting(s_); };
    handlers_["mnuPasteIns"] = [this] { pasteInserting(s_); };
    handlers_["mnuInsert"] = [this] { insertColumn(s_); };
    handlers_["mnuDelete"] = [this] { deleteSelectedColumns(s_); };
    handlers_["mnuBkspace"] = [this] { backspaceColumn(s_); };
}

void MainWindow::startUp()
{
    // Heights are laid out once, from the window's size at start.
    const int h = central_->height() - grid_->y() - progress_->height();
    if (h > 1) {
        grid_->resize(grid_->width(), h - 1);
        progress_->move(progress_->x(), grid_->y() + grid_->height());
    }
    applyWidths();
    run([this] {
        startEditor(s_);
        startHistory(s_, true);
    });
}

void MainWindow::applyWidths()
{
    const int w = central_->width() - grid_->x() - tw(25);
    if (w > 1) {
        grid_->resize(w, grid_->height());
        progress_->resize(w, progress_->height());
    }
}

void MainWindow::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    if (grid_)
        applyWidths();
}

void MainWindow::run(const std::function<void()>& command)
{
    run({"Change", ""}, command);
}

void MainWindow::run(const EditLabel& label, const std::function<void()>& command)
{
    // A motion holds the thread: nothing else starts, whatever asks.
    if (gate_->isClosed())
        return;
    const bool outermost = busy_ == 0;
    if (outermost)
        s_.clearStopRequest();
    ++busy_;
    pumpTimer_.start();
    command();
    --busy_;
    recordEdit(s_, label);
    if (outermost && gate_->isClosed()) {
        // Input that arrived since the last repaint goes now, unseen.
        QApplication::processEvents();
        gate_->open();
    }
    if (outermost)
        stop_->disarm();
    refresh();
    if (outermost && quitAfterWork_)
        QTimer::singleShot(0, this, [this] { quitAfterWork(); });
    if (s_.view.quitRequested) {
        s_.view.quitRequested = false;
        QApplication::quit();
    }
}

void MainWindow::pumpDuringWork()
{
    // Repaint now and then while the core holds the thread. The user's input
    // is taken off the queue and dropped at the gate, so none of it is
    // carried out later; Esc and the Stop control stop the motion. The input
    // is looked at every time, the widgets are updated now and then.
    gate_->close();
    stop_->arm();
    if (!pumpTimer_.isValid() || pumpTimer_.elapsed() >= 20) {
        pumpTimer_.start();
        progress_->setValue(static_cast<int>(s_.view.progress));
        statusText_->setText(qs(s_.view.status));
    }
    QApplication::processEvents();
}

bool MainWindow::working() const
{
    return gate_->isClosed();
}

void MainWindow::refresh()
{
    refreshing_ = true;
    const MainView& v = s_.view;
    // The asterisk of unsaved changes shows in the title bar only.
    setWindowTitle(qs(v.title) + QStringLiteral("[*]"));
    setWindowModified(hasUnsavedChanges(s_));
    refreshHistoryActions();
    windowMenu_->menuAction()->setVisible(!windowMenu_->actions().isEmpty());
    statusText_->setText(qs(v.status));
    if (txtdT_->text() != qs(v.txtdT))
        txtdT_->setText(qs(v.txtdT));
    if (txtInfo_->toPlainText() != notesForBox(v.txtInfo))
        txtInfo_->setPlainText(notesForBox(v.txtInfo));
    progress_->setValue(static_cast<int>(v.progress));
    sldSpeed_->setValue(v.sldSpeed);
    lblSpeed_->setText(qs(v.lblSpeed));
    optOnLine_->setChecked(v.optOnLine);
    optOffLine_->setChecked(v.optOffLine);
    for (auto& [a, st] : actionStates_) {
        a->setEnabled(st->enabled);
        if (a->isCheckable())
            a->setChecked(st->checked);
    }
    for (auto& [b, st] : buttonStates_)
        b->setEnabled(st->enabled);
    for (int i = 0; i < 8; ++i) {
        bars_[i]->setColour(barColour(v.barColour[i]));
        // The label is narrow: a long caption is cut with an ellipsis and
        // shown whole in its tooltip.
        const QString caption = qs(v.lblMove[i]);
        lblMove_[i]->setText(lblMove_[i]->fontMetrics().elidedText(caption, Qt::ElideRight, lblMove_[i]->width()));
        lblMove_[i]->setToolTip(plainToolTip(caption));
    }
    grid_->refresh();
    refreshing_ = false;

    switch (v.focus) {
    case FocusTarget::Grid: grid_->setFocus(); break;
    case FocusTarget::TxtdT:
        txtdT_->setFocus();
        txtdT_->selectAll();
        break;
    case FocusTarget::Bar: bars_[std::clamp(v.focusBar, 0, 7)]->setFocus(); break;
    case FocusTarget::None: break;
    }
    s_.view.focus = FocusTarget::None;
    emit refreshed();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtdT_ && event->type() == QEvent::FocusOut && !refreshing_)
        run({"Step Time", "dT " + std::to_string(s_.grid.Col())}, [this] { leaveStepTimeBox(s_); });
    // The text boxes leave Undo and Redo to the window's history, and keep
    // no history of their own.
    if ((watched == txtdT_ || watched == txtInfo_) &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
            key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y)) {
            event->ignore();
            return true;
        }
    }
    if (watched == txtdT_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const bool printable = !text.isEmpty() && text.at(0).isPrint();
        const bool digit = text.size() == 1 && text.at(0).isDigit() && text.at(0) < QChar(128);
        const bool full = txtdT_->text().size() >= 5 && !txtdT_->hasSelectedText();
        if (printable && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && (!digit || full))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    if (working()) {
        e->ignore();
        askStopAndQuit();
        return;
    }
    // A dialog of a command is open: closing waits for it.
    if (busy_) {
        e->ignore();
        return;
    }
    bool quit = false;
    ++busy_;
    quit = exitCommand(s_);
    --busy_;
    refresh();
    if (quit) {
        s_.view.quitRequested = false;
        e->accept();
        QApplication::quit();
    } else {
        e->ignore();
    }
}

} // namespace kalvor::ui
