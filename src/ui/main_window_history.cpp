// The main window's undo and redo entries, and quitting while a motion runs.
#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/editor_state.h"
#include "app/session_history.h"
#include "app/unsaved_work.h"
#include <memory>
#include "ui/main_window.h"

#include <memory>
#include "ui/tool_windows.h"

namespace kalvor::ui {

void MainWindow::addHistoryActions(QMenu* edit)
{
    // Their enabled state and captions come from the history, not the view.
    undoAction_ = addCommand(
        edit, "&Undo", "undoAction", nullptr, [this] { undoEdit(s_); }, QKeySequence("Ctrl+Z"));
    redoAction_ = addCommand(edit, "&Redo", "redoAction", nullptr, [this] { redoEdit(s_); });
    redoAction_->setShortcuts({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")});
    edit->addSeparator();
}

void MainWindow::refreshHistoryActions()
{
    const EditHistory& h = s_.history;
    undoAction_->setEnabled(h.canUndo());
    redoAction_->setEnabled(h.canRedo());
    undoAction_->setText(h.canUndo() ? QStringLiteral("&Undo %1").arg(QString::fromStdString(h.undoCaption()))
                                     : QStringLiteral("&Undo"));
    redoAction_->setText(h.canRedo() ? QStringLiteral("&Redo %1").arg(QString::fromStdString(h.redoCaption()))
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
    // Going Off Line homes the servos first; the window goes when that ends.
    auto quit = std::make_shared<bool>(false);
    run({"Exit", ""}, [this, quit] { *quit = quitAfterConfirmation(s_); }, [this, quit] {
        if (*quit)
            hide();
    });
}

} // namespace kalvor::ui
