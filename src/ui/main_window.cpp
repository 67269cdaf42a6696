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

#include <cmath>

#include "app/edit_history.h"
#include "app/main_form.h"
#include "app/editor_state.h"
#include "app/session_history.h"
#include "app/unsaved_work.h"
#include "app/live_moves.h"
#include "app/modes.h"
#include "app/step_time_proposal.h"
#include "app/play_modes.h"
#include "app/playback_commands.h"
#include "app/configuration_commands.h"
#include "app/sequence_files.h"
#include "app/editing.h"
#include "storage/data_file.h"
#include "ui/focus_order.h"
#include "ui/bar_markers.h"
#include "ui/grid_view.h"
#include "ui/pictures.h"
#include "ui/notes_box.h"
#include "ui/plain_text.h"
#include "ui/playing_step_view.h"
#include "ui/position_bar.h"
#include "ui/stop_control.h"
#include "ui/text_fit.h"
#include "ui/twips.h"

namespace kalvor::ui {

namespace {

QString qs(const std::string& s)
{
    return fromCore(s);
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

// The command buttons' size in twips; Autotime is narrower.
constexpr int kButtonWidth = 1695;
constexpr int kButtonHeight = 375;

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
    setObjectName("mainWindow");
    buildControls();
    buildMenus();
    resumeTimer_.setSingleShot(true);
    resumeTimer_.setTimerType(Qt::PreciseTimer);
    connect(&resumeTimer_, &QTimer::timeout, this, &MainWindow::resumeMotion);
    // The window is given in twips including its frame; here we size the inside.
    // Other platforms' fonts and frames differ in size: keep every grid row in view.
    const int extra =
        std::max(0, grid_->fullHeight() - (tw(7005) - tw(2160) - tw(375) - tw(420) - menuBar()->sizeHint().height()));
    resize(tw(9015), tw(7005) + extra);
    move(tw(1245), tw(1545));
    s_.onWorkProgress = [this] { pumpDuringWork(); };
    s_.onRest = [this](double until) { restUntil(until); };
    refresh();
}

MainWindow::~MainWindow()
{
    // Tearing the window down moves the focus out of its controls; their
    // handlers must not run on a window that is half gone.
    for (PositionBar* bar : positionBars_)
        bar->disconnect(this);
    stepTimeBox_->removeEventFilter(this);
}

void MainWindow::buildControls()
{
    central_ = new QWidget(this);
    setCentralWidget(central_);

    notesBox_ = new QPlainTextEdit(central_);
    notesBox_->setObjectName("notesBox");
    notesBox_->setGeometry(tw(120), tw(1080), tw(2415), tw(1935));
    notesBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    notesBox_->setTabChangesFocus(true);
    // Ctrl+Z in the box undoes through the window's history, notes included.
    notesBox_->setUndoRedoEnabled(false);
    notesBox_->installEventFilter(this);
    connect(notesBox_, &QPlainTextEdit::textChanged, this, [this] {
        if (refreshing_)
            return;
        QString typed = notesBox_->toPlainText();
        typed.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        editNotes(s_, typed.toStdString());
        recordEdit(s_, {"Notes", "notes"});
        refreshHistoryActions();
        // Characters the file cannot hold were replaced: show what is kept.
        notesInBox_ = s_.view.notes;
        const QString kept = notesForBox(s_.view.notes).text;
        if (kept != notesBox_->toPlainText()) {
            refreshing_ = true;
            QTextCursor c = notesBox_->textCursor();
            const int pos = c.position();
            notesBox_->setPlainText(kept);
            c = notesBox_->textCursor();
            c.setPosition(std::min(pos, static_cast<int>(kept.size())));
            notesBox_->setTextCursor(c);
            refreshing_ = false;
        }
    });

    auto* timeSetGroup = new QGroupBox("Time set", central_);
    timeSetGroup->setObjectName("timeSetGroup");
    timeSetGroup->setGeometry(tw(6960), 0, tw(1815), tw(1935));
    speedSlider_ = new QSlider(Qt::Horizontal, timeSetGroup);
    speedSlider_->setObjectName("speedSlider");
    speedSlider_->setRange(1, 5);
    speedSlider_->setPageStep(1);
    speedSlider_->setTickPosition(QSlider::TicksBelow);
    speedSlider_->setGeometry(tw(120), tw(240), tw(1575), tw(375));
    connect(speedSlider_, &QSlider::valueChanged, this, [this](int v) {
        if (!refreshing_)
            run({"Speed", ""}, [this, v] { setSpeed(s_, v); });
    });
    speedLabel_ = label(timeSetGroup, "speedLabel", "Speed: Medium", 120, 720);
    speedLabel_->setMinimumWidth(tw(1575));
    QPushButton* autotime = addCommandButton(timeSetGroup, "autotimeButton", "&Autotime", 120, 960, 1575,
                                             &s_.view.autotimeButton, [this] { proposeStepTimes(s_); });
    label(timeSetGroup, "stepTimeLabel", "dT:", 120, 1500);
    stepTimeBox_ = new QLineEdit(timeSetGroup);
    stepTimeBox_->setObjectName("stepTimeBox");
    stepTimeBox_->setGeometry(tw(480), tw(1440), tw(735), tw(375));
    // Step times are whole hundredths: typed characters other than digits are
    // refused (see eventFilter) and pasted ones dropped by the core. No
    // validator: the box must still take Enter and Backspace when it shows a
    // cell that came from a file as it is.
    stepTimeBox_->installEventFilter(this);
    // Typing a step time, Enter and leaving the box make one undo step.
    auto stepTime = [this] { return EditLabel{"Step Time", "dT " + std::to_string(s_.grid.currentColumn())}; };
    connect(stepTimeBox_, &QLineEdit::textEdited, this, [this, stepTime](const QString& t) {
        run(stepTime(), [this, t] { editStepTimeBox(s_, t.toStdString()); });
    });
    connect(stepTimeBox_, &QLineEdit::returnPressed, this,
            [this, stepTime] { run(stepTime(), [this] { enterStepTimeBox(s_); }); });
    fitInParent(label(timeSetGroup, "stepTimeUnitLabel", "1/100s", 1250, 1500));

    auto* modeGroup = new QGroupBox("Mode", central_);
    modeGroup->setObjectName("modeGroup");
    modeGroup->setGeometry(tw(4920), 0, tw(1695), tw(975));
    onLineRadio_ = new QRadioButton("On Line", modeGroup);
    onLineRadio_->setObjectName("onLineRadio");
    onLineRadio_->setAutoExclusive(false);
    onLineRadio_->move(tw(120), tw(240));
    offLineRadio_ = new QRadioButton("Off Line", modeGroup);
    offLineRadio_->setObjectName("offLineRadio");
    offLineRadio_->setAutoExclusive(false);
    offLineRadio_->move(tw(120), tw(600));
    // A click on the mode already selected changes nothing.
    connect(onLineRadio_, &QRadioButton::clicked, this, [this] {
        if (s_.onLine())
            refresh();
        else
            run({"On Line", ""}, [this] { goOnLine(s_); });
    });
    connect(offLineRadio_, &QRadioButton::clicked, this, [this] {
        if (s_.offLine())
            refresh();
        else
            run({"Off Line", ""}, [this] { goOffLine(s_); });
    });

    QPushButton* goToFirst = addCommandButton(central_, "goToFirstColumnButton", "&Go to First Col", 2880, 1080,
                                              kButtonWidth, &s_.view.goToFirstColumnButton,
                                              [this] { goToFirstStep(s_); });
    QPushButton* home = addCommandButton(central_, "homeServosButton", "&Home Servos", 2880, 1560, kButtonWidth,
                                         &s_.view.homeServosButton, [this] { homeServos(); });
    QPushButton* playOne = addCommandButton(central_, "playOneStepButton", "Play &one Step", 4920, 1080,
                                            kButtonWidth, &s_.view.playOneStepButton, [this] { playOneStep(s_); });
    QPushButton* playButton = addCommandButton(central_, "playButton", "&Play all Sequence", 4920, 1560, kButtonWidth,
                                               &s_.view.playButton, [this] { playAllSequence(s_); });
    // While a motion runs, this button stops it.
    stopControl_ = new StopControl(s_, playButton, this);

    auto* moveGroup = new QGroupBox("Move", central_);
    moveGroup->setObjectName("moveGroup");
    moveGroup->setGeometry(tw(120), tw(3120), tw(2415), tw(3375));
    for (int i = 0; i < 8; ++i) {
        auto* bar = new PositionBar(i, moveGroup);
        bar->setObjectName(QStringLiteral("positionBar%1").arg(i));
        bar->setGeometry(tw(480), tw(240 + 360 * i), tw(1815), tw(375));
        positionBars_[i] = bar;
        auto* l = new QLabel(QString::number(i + 1), moveGroup);
        l->setObjectName(QStringLiteral("servoLabel%1").arg(i));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setGeometry(tw(30), tw(360 + 360 * i) - 3, tw(420), tw(255) + 4);
        showPlainText(l); // captions come from files and the user
        servoLabels_[i] = l;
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
            const std::string cell = std::to_string(k) + " " + std::to_string(s_.grid.currentColumn());
            run({caption, "arrows " + cell}, [this, k, key] { barArrowKey(s_, k, key); });
        });
    }

    barMarkers_ = new BarMarkers(positionBars_, sentPositions(s_), this);

    grid_ = new GridView(s_, central_);
    grid_->setObjectName("sequenceGrid");
    grid_->setCornerPicture(kalvorPicture(QSize(tw(810), tw(1035))));
    grid_->setGeometry(tw(2880), tw(2160), tw(5895), tw(3975));
    connect(grid_, &GridView::edited, this, [this] { refresh(); });
    new PlayingStepView(s_, grid_, this);
    // Keys typed into one cell make one undo step; a key or a click that
    // adds a column at the end is a step of its own.
    grid_->setRunner([this](const GridView::Input& in, const std::function<void()>& call) {
        auto label = std::make_shared<EditLabel>(
            EditLabel{"Typing", in.key ? "cell " + std::to_string(in.row) + " " + std::to_string(in.col) : ""});
        const int cols = s_.grid.columnCount();
        // A click On Line may move the servos and outlive this call: the
        // command keeps its own copies.
        runLabelled(label, [this, label, call, cols] {
            call();
            if (s_.grid.columnCount() != cols)
                *label = EditLabel{"New Column", ""};
        });
    });

    // Tab reads the window as a page: the top row (Mode, Time set), then the
    // notes and the buttons beside them row by row, the grid, and the
    // position bars under "Move".
    new OptionPairKeys(onLineRadio_, offLineRadio_, this);
    chainTabOrder({onLineRadio_, offLineRadio_, speedSlider_, autotime, stepTimeBox_, notesBox_, goToFirst, playOne,
                 home, playButton, grid_, positionBars_[0], positionBars_[1], positionBars_[2], positionBars_[3],
                 positionBars_[4], positionBars_[5], positionBars_[6], positionBars_[7]});

    progressBar_ = new QProgressBar(central_);
    progressBar_->setObjectName("progressBar");
    progressBar_->setRange(0, 100);
    progressBar_->setTextVisible(false);
    progressBar_->setGeometry(tw(2880), grid_->geometry().bottom() + 1, tw(5895), tw(375));

    statusText_ = new QLabel(this);
    statusText_->setObjectName("statusText");
    // A long status is cut at the window's edge; it never widens the window.
    statusText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    showPlainText(statusText_); // statuses name files and ports
    statusTime_ = new QLabel(this);
    statusTime_->setObjectName("statusTime");
    auto* bar = new QStatusBar(this);
    bar->setObjectName("statusBar");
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

QPushButton* MainWindow::addCommandButton(QWidget* parent, const char* objectName, const QString& text, int x, int y,
                                          int width, ControlState* state, std::function<void()> command)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setGeometry(tw(x), tw(y), tw(width), tw(kButtonHeight));
    fitFontToWidth(b);
    buttonStates_.emplace_back(b, state);
    connect(b, &QPushButton::clicked, this, [this, b, command = std::move(command)] {
        // The one button left enabled during a motion is its Stop control.
        if (working()) {
            s_.requestStop();
            return;
        }
        runAsStep(b->text(), command);
    });
    return b;
}

void MainWindow::homeServos()
{
    homeServosAndFocusGrid(s_);
    s_.view.focus = FocusTarget::Grid;
}

void MainWindow::startUp()
{
    // Heights are laid out once, from the window's size at start.
    const int h = central_->height() - grid_->y() - progressBar_->height();
    if (h > 1) {
        grid_->resize(grid_->width(), h - 1);
        progressBar_->move(progressBar_->x(), grid_->y() + grid_->height());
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
        progressBar_->resize(w, progressBar_->height());
    }
}

void MainWindow::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    if (grid_)
        applyWidths();
}

bool MainWindow::run(const std::function<void()>& command)
{
    return run({"Change", ""}, command);
}

bool MainWindow::run(const EditLabel& label, const std::function<void()>& command, std::function<void()> then)
{
    return runLabelled(std::make_shared<EditLabel>(label), command, std::move(then));
}

bool MainWindow::runLabelled(std::shared_ptr<EditLabel> label, std::function<void()> command,
                             std::function<void()> then)
{
    // A command run from within the running one (a dialog it opened) runs in
    // its place, as a part of it.
    if (fiber_.inside()) {
        ++busy_;
        pending_.push_back({std::move(label), std::move(then), false});
        command();
        finishRun(false);
        return true;
    }
    // One motion at a time; what is typed or clicked meanwhile is not kept
    // for later.
    if (!fiber_.idle())
        return false;
    const bool outermost = busy_ == 0;
    if (outermost)
        s_.clearStopRequest();
    ++busy_;
    pending_.push_back({std::move(label), std::move(then), outermost});
    pumpTimer_.start();
    if (fiber_.start(std::move(command))) {
        finishRun(outermost);
        return true;
    }
    showMotionRunning(true);
    return false;
}

void MainWindow::finishRun(bool outermost)
{
    PendingRun done = std::move(pending_.back());
    pending_.pop_back();
    --busy_;
    recordEdit(s_, *done.label);
    if (outermost)
        showMotionRunning(false);
    refresh();
    if (done.then)
        done.then();
    if (outermost && quitAfterWork_)
        QTimer::singleShot(0, this, [this] { quitAfterWork(); });
    if (s_.view.quitRequested) {
        s_.view.quitRequested = false;
        QApplication::quit();
    }
    if (outermost && !whenIdle_.empty())
        QTimer::singleShot(0, this, [this] { whenIdle({}); });
}

void MainWindow::whenIdle(std::function<void()> f)
{
    if (f)
        whenIdle_.push_back(std::move(f));
    // Each may start a motion of its own; the rest wait for its end.
    while (fiber_.idle() && busy_ == 0 && !whenIdle_.empty()) {
        auto next = std::move(whenIdle_.front());
        whenIdle_.erase(whenIdle_.begin());
        next();
    }
}

void MainWindow::restUntil(double until)
{
    if (!fiber_.inside()) {
        s_.clock->sleepUntil(until);
        return;
    }
    // The timer counts whole milliseconds: it wakes the motion up to one
    // early, and the clock's own sleep takes it to the moment, so commands
    // leave on time. (A test's clock moves only when rested on.)
    const double wait = until - s_.clock->seconds();
    resumeTimer_.start(wait > 0 ? static_cast<int>(std::floor(wait * 1000)) : 0);
    fiber_.suspend();
    s_.clock->sleepUntil(until);
}

void MainWindow::resumeMotion()
{
    if (!fiber_.suspended())
        return;
    if (fiber_.resume())
        finishRun(pending_.back().outermost);
}

void MainWindow::pumpDuringWork()
{
    // The screen follows the motion. Only a wait for the line hands the
    // thread to the event loop (restUntil): a command that never waits runs
    // to its end at once, as any other.
    if (!pumpTimer_.isValid() || pumpTimer_.elapsed() >= 20) {
        pumpTimer_.start();
        progressBar_->setValue(static_cast<int>(s_.view.progress));
        statusText_->setText(qs(s_.view.status));
    }
}

bool MainWindow::working() const
{
    return !fiber_.idle();
}

void MainWindow::showMotionRunning(bool running)
{
    if (running == motionShown_)
        return;
    motionShown_ = running;
    if (running) {
        stopControl_->arm();
        // Everything that edits or moves, as disabled controls look; the
        // Stop control, scrolling and the other windows stay.
        disabledDuringMotion_.clear();
        QList<QWidget*> controls = central_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (QObject* group : central_->children())
            if (auto* box = qobject_cast<QGroupBox*>(group))
                controls += box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget* w : controls) {
            if (w == stopControl_->button() || qobject_cast<QGroupBox*>(w) || qobject_cast<QLabel*>(w) ||
                w == progressBar_ || !w->isEnabled())
                continue;
            w->setEnabled(false);
            disabledDuringMotion_.push_back(w);
        }
        for (auto& [a, st] : actionStates_)
            a->setEnabled(false);
        undoAction_->setEnabled(false);
        redoAction_->setEnabled(false);
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
        for (QWidget* w : disabledDuringMotion_)
            w->setEnabled(true);
        disabledDuringMotion_.clear();
        stopControl_->disarm();
    }
    emit motionRunning(running);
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
    if (stepTimeBox_->text() != qs(v.stepTimeText))
        stepTimeBox_->setText(qs(v.stepTimeText));
    if (notesInBox_ != v.notes || notesBox_->document()->isEmpty() != v.notes.empty()) {
        notesInBox_ = v.notes;
        const NotesShown shown = notesForBox(v.notes);
        if (notesBox_->toPlainText() != shown.text)
            notesBox_->setPlainText(shown.text);
        notesBox_->setReadOnly(!shown.whole);
        notesBox_->setToolTip(shown.whole ? QString()
                                          : plainToolTip(QStringLiteral("These notes are too long to show whole "
                                                                        "(%1 bytes); they are kept and saved as "
                                                                        "they are.")
                                                             .arg(v.notes.size())));
    }
    progressBar_->setValue(static_cast<int>(v.progress));
    speedSlider_->setValue(v.speed);
    speedLabel_->setText(qs(v.speedCaption));
    // The option buttons show the editor's mode; a click only asks for one.
    onLineRadio_->setChecked(s_.onLine());
    offLineRadio_->setChecked(s_.offLine());
    for (auto& [a, st] : actionStates_) {
        a->setEnabled(st->enabled);
        if (a->isCheckable())
            a->setChecked(st->checked);
    }
    for (auto& [b, st] : buttonStates_)
        b->setEnabled(st->enabled);
    QStringList captions;
    for (int i = 0; i < 8; ++i) {
        positionBars_[i]->setColour(barColour(v.barColour[i]));
        captions << qs(v.servoLabels[i]);
    }
    // The labels are narrow: long captions get a smaller font, or are
    // elided, and are shown whole in their tooltips.
    showFittedColumn({servoLabels_.begin(), servoLabels_.end()}, captions);
    grid_->refresh();
    refreshing_ = false;

    switch (v.focus) {
    case FocusTarget::Grid: grid_->setFocus(); break;
    case FocusTarget::StepTimeBox:
        stepTimeBox_->setFocus();
        stepTimeBox_->selectAll();
        break;
    case FocusTarget::Bar: positionBars_[std::clamp(v.focusBar, 0, 7)]->setFocus(); break;
    case FocusTarget::None: break;
    }
    s_.view.focus = FocusTarget::None;
    emit refreshed();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Esc stops a motion from any of the program's windows (a question box
    // keeps its own Esc); the sending loops look at the request at every
    // command boundary.
    if (motionShown_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !QApplication::activeModalWidget()) {
        s_.requestStop();
        return true;
    }
    if (watched == stepTimeBox_ && event->type() == QEvent::FocusOut && !refreshing_)
        run({"Step Time", "dT " + std::to_string(s_.grid.currentColumn())}, [this] { leaveStepTimeBox(s_); });
    // The text boxes leave Undo and Redo to the window's history, and keep
    // no history of their own.
    if ((watched == stepTimeBox_ || watched == notesBox_) &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
            key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y)) {
            event->ignore();
            return true;
        }
    }
    if (watched == stepTimeBox_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const bool printable = !text.isEmpty() && text.at(0).isPrint();
        const bool digit = text.size() == 1 && text.at(0).isDigit() && text.at(0) < QChar(128);
        const bool full = stepTimeBox_->text().size() >= 5 && !stepTimeBox_->hasSelectedText();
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
    // Exit may home the servos first; then the window closes once they are home.
    auto quit = std::make_shared<bool>(false);
    auto waited = std::make_shared<bool>(false);
    const bool now = run({"Exit", ""}, [this, quit] { *quit = exitCommand(s_); }, [this, quit, waited] {
        if (!*quit)
            return;
        s_.view.quitRequested = false;
        if (*waited) {
            hide();
            QApplication::quit();
        }
    });
    *waited = true;
    if (now && *quit) {
        e->accept();
        QApplication::quit();
        return;
    }
    e->ignore();
}

} // namespace kalvor::ui
