// The main window's undo and redo entries, and quitting while a motion runs.
#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/editor_state.h"
#include "app/session_history.h"
#include "app/unsaved_work.h"
#include "ui/input_gate.h"
#include "ui/main_window.h"
#include "ui/tool_windows.h"

namespace kalvor::ui {

void MainWindow::addHistoryActions(QMenu* edit)
{
    undo_ = addAction(edit, "&Undo", "mnuUndo", QKeySequence("Ctrl+Z"));
    redo_ = addAction(edit, "&Redo", "mnuRedo", QKeySequence("Ctrl+Shift+Z"));
    redo_->setShortcuts({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")});
    edit->addSeparator();
    setHandler("mnuUndo", [this] { undoEdit(s_); });
    setHandler("mnuRedo", [this] { redoEdit(s_); });
}

void MainWindow::refreshHistoryActions()
{
    const EditHistory& h = s_.history;
    undo_->setEnabled(h.canUndo());
    redo_->setEnabled(h.canRedo());
    undo_->setText(h.canUndo() ? QStringLiteral("&Undo %1").arg(QString::fromStdString(h.undoCaption()))
                               : QStringLiteral("&Undo"));
    redo_->setText(h.canRedo() ? QStringLiteral("&Redo %1").arg(QString::fromStdString(h.redoCaption()))
                               : QStringLiteral("&Redo"));
    setWindowModified(hasUnsavedChanges(s_));
}

void MainWindow::askStopAndQuit()
{
    if (stopQuestion_) {
        bringToFront(stopQuestion_);
        return;
    }
    // The question must not hold the motion (a move held mid-way would jump
    // when it went on), so it waits for its answer beside it.
    auto* box =
        new QMessageBox(QMessageBox::Question, QStringLiteral("Confirm"),
                        QStringLiteral("The servos are moving. Stop them and quit?"), QMessageBox::NoButton, this);
    box->setObjectName("stopAndQuitQuestion");
    QPushButton* stop = box->addButton(QStringLiteral("Stop and Quit"), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    stopQuestion_ = box;
    connect(box, &QMessageBox::finished, this, [this, box, stop] {
        stopQuestion_ = nullptr;
        if (box->clickedButton() != stop)
            return;
        s_.requestStop();
        quitAfterWork_ = true;
        // Answered after the motion ended: quit now.
        if (!working() && busy_ == 0)
            QTimer::singleShot(0, this, [this] { quitAfterWork(); });
    });
    box->open();
}

void MainWindow::quitAfterWork()
{
    if (!quitAfterWork_ || working() || busy_)
        return;
    quitAfterWork_ = false;
    bool quit = false;
    run({"Exit", ""}, [this, &quit] { quit = quitAfterConfirmation(s_); });
    if (quit)
        hide();
}

} // namespace kalvor::ui
