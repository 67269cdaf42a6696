/*
 * Builds the Trajectories tool window: a menu bar with picture export, a Fit button and eight
 * servo check boxes, a plot above a warnings list in a splitter, and a readout label the plot
 * writes to. follow() rebuilds the Trajectory model from the session, then refreshes the captions,
 * the warnings list and the view. installTrajectoryWindow wires follow() to the main window's
 * refreshed signal, adds the Window menu entry and turns plot clicks into grid clicks. A 33 ms
 * timer moves the playhead from the played line's byte count. remember() writes the geometry,
 * hidden servos and picture folder to the "trajectories" settings group, and restore() reads them
 * back.
 */
#include "ui/trajectory_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include "app/editor_state.h"
#include "app/editor_trajectory.h"
#include "link/played_line.h"
#include "plot/trajectory_export.h"
#include "app/editing.h"
#include "app/sound_commands.h"
#include "app/warning_lines.h"
#include "ui/curve_editor.h"
#include "ui/main_window.h"
#include "ui/plain_text.h"
#include "ui/qt_prompter.h"
#include "ui/screen_fit.h"
#include "ui/trajectory_plot.h"
#include "ui/trajectory_toolbar.h"

namespace kalvor::ui {

namespace {

// The std::string is read as UTF-8.
QString qs(const std::string& s)
{
    return QString::fromUtf8(s.c_str());
}

// A 12x12 pixmap filled with the servo's colour, used as the check box icon.
QIcon swatch(const QColor& c)
{
    QPixmap px(12, 12);
    px.fill(c);
    return QIcon(px);
}

} // namespace

TrajectoryWindow::TrajectoryWindow(EditorState& session, QSettings* settings, QWidget* parent)
    : QWidget(parent, Qt::Window), s_(session), settings_(settings)
{
    setObjectName(QStringLiteral("TrajectoryWindow"));
    setWindowTitle(QStringLiteral("Trajectories"));
    resize(900, 520);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* bar = new QMenuBar(this);
    layout->setMenuBar(bar);
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    QAction* exportAction = file->addAction(QStringLiteral("Export picture..."));
    exportAction->setObjectName(QStringLiteral("exportPictureAction"));
    connect(exportAction, &QAction::triggered, this, &TrajectoryWindow::exportFromMenu);

    auto* row = new QHBoxLayout;
    auto* fit = new QPushButton(QStringLiteral("Fit"), this);
    fit->setObjectName(QStringLiteral("fitButton"));
    row->addWidget(fit);
    // Boxes are indexed 0 to 7 in code and named 1 to 8; each toggle sets shown[k] in the plot
    // state, repaints and saves at once.
    for (int k = 0; k < 8; ++k) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("servoCheckBox%1").arg(k + 1));
        // The box is checked before its toggled signal is connected, so this never reaches the
        // lambda, which uses plot_ before plot_ exists.
        box->setChecked(true);
        box->setIcon(swatch(plot::servoColour(k)));
        connect(box, &QCheckBox::toggled, this, [this, k](bool on) {
            plot_->state().shown[k] = on;
            plot_->update();
            remember();
        });
        shown_[k] = box;
        row->addWidget(box);
    }
    row->addStretch(1);
    layout->addLayout(row);

    // The plot draws model_, which follow() keeps updating.
    plot_ = new TrajectoryPlot(model_, this);
    connect(fit, &QPushButton::clicked, plot_, &TrajectoryPlot::fit);
    connect(plot_, &TrajectoryPlot::stepClicked, this, &TrajectoryWindow::stepClicked);
    // Fit and Export picture are also attached to the plot as its own actions.
    auto* fitAction = new QAction(QStringLiteral("Fit"), plot_);
    connect(fitAction, &QAction::triggered, plot_, &TrajectoryPlot::fit);
    plot_->addAction(fitAction);
    plot_->addAction(exportAction);

    warnings_ = new QListWidget(this);
    warnings_->setObjectName(QStringLiteral("warningsList"));
    // However long, the list scrolls inside its part of the window.
    warnings_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    warnings_->setMinimumHeight(3 * fontMetrics().lineSpacing());
    // currentRowChanged also fires with -1 when the list has no current row; the bounds check
    // turns that into -1, which clears the selection without centring.
    connect(warnings_, &QListWidget::currentRowChanged, this, [this](int line) {
        // A line stands for its worst warning.
        const int i = line >= 0 && line < static_cast<int>(rowWarning_.size()) ? rowWarning_[line] : -1;
        plot_->state().selectedWarning = i;
        if (i >= 0 && i < static_cast<int>(model_.warnings().size()))
            plot_->centreOn(model_.warnings()[static_cast<std::size_t>(i)].slot);
        plot_->update();
    });
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(plot_);
    split->addWidget(warnings_);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);
    // With stretch 4:1, the plot takes four fifths of any extra height, and the warnings pane
    // can't be dragged shut.
    split->setCollapsible(1, false);
    layout->addWidget(split, 1);

    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("readoutLabel"));
    readout_->setTextFormat(Qt::PlainText);
    layout->addWidget(readout_);
    connect(plot_, &TrajectoryPlot::readout, readout_, &QLabel::setText);

    // The playhead follows what the line has carried, 30 times a second.
    playTimer_ = new QTimer(this);
    connect(playTimer_, &QTimer::timeout, this, &TrajectoryWindow::followPlayback);
    playTimer_->start(33);

    // restore() runs once plot_ exists, because unchecking a hidden servo's box reaches the toggle
    // lambda.
    restore();
    follow();
    // At the end of the run the window is remembered as it stands.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TrajectoryWindow::remember);
}

TrajectoryWindow::~TrajectoryWindow() = default;

void TrajectoryWindow::follow()
{
    plot::PlotState& st = plot_->state();
    // Only a column from 1 to lastDataCol() counts; column 0 or one past the data gives 0.
    st.currentCol =
        s_.grid.currentColumn() >= 1 && s_.grid.currentColumn() <= s_.lastDataCol() ? s_.grid.currentColumn() : 0;
    st.servoCol = s_.vars.servosAtColumn;
    followSound();
    // When updateTrajectory returns false, the captions and warnings list are left as they were
    // and only the plot repaints.
    if (!updateTrajectory(model_, s_)) {
        plot_->update();
        return;
    }
    for (int k = 0; k < 8; ++k) {
        // A caption is plain text: its "&" is no shortcut.
        QString name = qs(model_.names()[k]);
        // For example, a label "A&B" becomes "A&&B" and shows as "A&B".
        shown_[k]->setText(name.replace('&', QStringLiteral("&&")));
    }
    // Signals stay blocked while the list is cleared and refilled, so currentRowChanged can't fire
    // while rowWarning_ is half rebuilt.
    warnings_->blockSignals(true);
    warnings_->clear();
    rowWarning_.clear();
    // A failure message takes row 0 and maps to -1, which shifts every grouped line down one row.
    if (!model_.failure().empty()) {
        warnings_->addItem(qs(model_.failure()));
        rowWarning_.push_back(-1);
    }
    for (const WarningLine& line : groupWarnings(model_.warnings(), model_.names())) {
        auto* item = new QListWidgetItem(qs(line.text), warnings_);
        item->setToolTip(plainToolTip(qs(line.text))); // a long line reads whole here
        // The row records the index of the group's first member.
        rowWarning_.push_back(static_cast<int>(line.members.front()));
    }
    warnings_->blockSignals(false);
    // The old selection index may not match the rebuilt list, so it is dropped.
    st.selectedWarning = -1;
    // For example, slot0 50 and span 100 over a model of 120 slots runs past the end (150 > 120),
    // so the view is refitted; a span of 0 skips the check.
    if (st.span > 0 && st.slot0 + st.span > static_cast<double>(model_.totalSlots()))
        plot_->fit(); // the sequence got shorter than the view
    plot_->update();
}

void TrajectoryWindow::followSound()
{
    plot::PlotState& st = plot_->state();
    st.sound = soundWaveform(s_);
    st.soundOffset = s_.sound.offsetSeconds();
    // The note shows the sound's problem text only when a sound is attached but no waveform came
    // back.
    st.soundNote = s_.sound.attached() && !st.sound ? qs(s_.sound.problem) : QString();
}

void TrajectoryWindow::followPlayback()
{
    double head = -1;
    // The head stays -1 (no playhead) without a played line, while not playing, or while the model
    // has failed. Otherwise it is the slot of the column the servos are at plus playedBytes / 3 in
    // integer division: slot 40 with 10 bytes played gives 43.
    if (played_ && s_.playing && model_.failure().empty())
        head = model_.columnSlot(s_.vars.servosAtColumn) + static_cast<double>(played_->playedBytes() / 3);
    // Repainting only on a change keeps the 33 ms timer from redrawing while idle.
    if (head != plot_->state().playhead) {
        plot_->state().playhead = head;
        plot_->update();
    }
}

bool TrajectoryWindow::exportPicture(const QString& path, const QSize& size, QString* error)
{
    return plot::savePicture(path, size, model_, plot_->state(), error);
}

void TrajectoryWindow::exportFromMenu()
{
    // Without a prompter there is no dialog to ask with, so the menu entry does nothing.
    if (!s_.prompter)
        return;
    const DialogOwner owner(this);
    const auto path = s_.prompter->saveFile({"Export picture", "PNG picture|*.png|SVG picture|*.svg", 1, "png", true,
                                             pictureFolder().toStdString(), {}});
    if (!path)
        return;
    // The folder is kept and saved before the size is asked for, so cancelling the size still
    // keeps it.
    pictureFolder_ = QFileInfo(qs(*path)).absolutePath();
    remember();
    const QSize now = plot_->size();
    bool ok = false;
    // The field starts with the plot's current size, e.g. "640x480".
    const QString typed = QInputDialog::getText(this, QStringLiteral("Export picture"),
                                                QStringLiteral("Size in pixels (width x height):"), QLineEdit::Normal,
                                                QStringLiteral("%1x%2").arg(now.width()).arg(now.height()), &ok);
    if (!ok)
        return;
    // Accepts forms like "1200x600", "1200 X 600" or ones with surrounding spaces; anything else
    // leaves an invalid QSize and an error.
    const auto m = QRegularExpression(QStringLiteral("^\\s*(\\d+)\\s*[xX]\\s*(\\d+)\\s*$")).match(typed);
    QString error;
    const QSize size = m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
    if (!m.hasMatch())
        error = QStringLiteral("the size must read like 1200x600");
    // When parsing already failed, || skips exportPicture, and the parse error reaches the message
    // box.
    if (!error.isEmpty() || !exportPicture(qs(*path), size, &error))
        s_.prompter->messageBox({MsgIcon::Exclamation, "Error!",
                                 "The picture was not saved: " + error.toStdString() + ".", MsgButtons::Ok,
                                 MsgAnswer::Ok});
}

QString TrajectoryWindow::pictureFolder() const
{
    // A remembered folder counts only while it still exists as a directory.
    if (!pictureFolder_.isEmpty() && QFileInfo(pictureFolder_).isDir())
        return pictureFolder_;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

void TrajectoryWindow::bringUp()
{
    // placeBeside_ is a QPointer, so it reads null if that window is gone. It is cleared after
    // use, so later calls keep wherever the user put the window.
    if (placeBeside_) {
        // Beside the main window and the others open by now.
        placeBeside(this, placeBeside_);
        placeBeside_ = nullptr;
    }
    show();
    raise();
    activateWindow();
}

// hide() comes before remember(), so "visible" is saved as false.
void TrajectoryWindow::closeEvent(QCloseEvent* e)
{
    // Closing only hides it; the Window menu brings it back.
    hide();
    e->accept();
    remember();
}

void TrajectoryWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // follow() runs on refresh only while the window is visible, so showing it catches up on
    // changes made while it was hidden.
    follow();
    remember();
}

// Where the user puts it is kept at once, not only when the program ends.
void TrajectoryWindow::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    // Moves and resizes while hidden, such as restoreGeometry during restore(), are not saved.
    if (isVisible())
        remember();
}

void TrajectoryWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (isVisible())
        remember();
}

// Hidden servos are saved as 1-based numbers joined by commas, e.g. "2,5". An empty picture folder
// is not written, so it never overwrites a saved one.
void TrajectoryWindow::remember()
{
    if (!settings_ || restoring_)
        return;
    settings_->beginGroup(QStringLiteral("trajectories"));
    settings_->setValue(QStringLiteral("visible"), isVisible());
    settings_->setValue(QStringLiteral("geometry"), saveGeometry());
    QStringList hidden;
    for (int k = 0; k < 8; ++k)
        if (!shown_[k]->isChecked())
            hidden << QString::number(k + 1);
    settings_->setValue(QStringLiteral("hiddenServos"), hidden.join(','));
    if (!pictureFolder_.isEmpty())
        settings_->setValue(QStringLiteral("pictureFolder"), pictureFolder_);
    settings_->endGroup();
}

void TrajectoryWindow::restore()
{
    if (!settings_)
        return;
    // restoring_ makes remember() return early, so unchecking boxes here doesn't save a
    // half-restored state.
    restoring_ = true;
    settings_->beginGroup(QStringLiteral("trajectories"));
    pictureFolder_ = settings_->value(QStringLiteral("pictureFolder")).toString();
    const QByteArray geometry = settings_->value(QStringLiteral("geometry")).toByteArray();
    if (!geometry.isEmpty()) {
        restoreGeometry(geometry);
        fitOnScreen(this); // kept from a larger screen or scale
    }
    for (const QString& n :
         settings_->value(QStringLiteral("hiddenServos")).toString().split(',', Qt::SkipEmptyParts)) {
        // Text that isn't a number gives toInt() 0, so k is -1 and ignored, as are numbers outside
        // 1 to 8.
        const int k = n.toInt() - 1;
        if (k >= 0 && k < 8)
            shown_[k]->setChecked(false);
    }
    settings_->endGroup();
    restoring_ = false;
}

TrajectoryWindow* installTrajectoryWindow(MainWindow& main, EditorState& session, QSettings* settings, PlayedLine* line)
{
    auto* win = new TrajectoryWindow(session, settings, &main);
    win->setPlayedLine(line);
    QAction* entry = main.windowMenu()->addAction(QStringLiteral("Trajectories"));
    entry->setObjectName(QStringLiteral("trajectoriesAction"));
    QObject::connect(entry, &QAction::triggered, win, &TrajectoryWindow::bringUp);
    // A hidden window skips the rebuild; showEvent brings it up to date when it is shown.
    QObject::connect(&main, &MainWindow::refreshed, win, [win] {
        if (win->isVisible())
            win->follow();
    });
    // A click in the plot does what a click on a cell of that column does,
    // keeping the row the grid is on.
    QObject::connect(win, &TrajectoryWindow::stepClicked, &main, [&main, &session](int col) {
        main.run([&session, col] {
            // The row is at least 1 and the column is clamped to 1..lastDataCol(); a click left of
            // the data (col 0) acts on column 1.
            gridClick(session, std::max(1, session.grid.currentRow()), std::clamp(col, 1, session.lastDataCol()));
        });
    });
    installCurveEditing(main, session, *win);
    addPlayToolBar(main, *win, session);
    // With no saved geometry, the first bringUp() places the window beside the main window.
    if (!settings || !settings->contains(QStringLiteral("trajectories/geometry")))
        win->placeBesideOnShow(&main);
    // The window reopens if it was visible when last saved.
    if (settings && settings->value(QStringLiteral("trajectories/visible"), false).toBool())
        win->show();
    return win;
}

} // namespace kalvor::ui
