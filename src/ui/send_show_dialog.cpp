/*
 * Shows the options for storing the show on the board, and the board's room, and uploads it. Any
 * change to an option calls replan, which rebuilds plan_ with planShowSend and updates the labels.
 * Send is enabled only when the plan has no refusal and no upload is running. send releases the
 * editor's line and starts a worker thread with a copy of the plan. The worker posts progress and
 * its result back to the dialog's thread, where finished reopens the line if it had been open.
 */
#include "ui/send_show_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/editor_state.h"
#include "board/board_session.h"
#include "board/posix_board_port.h"

namespace kalvor::ui {

SendShowDialog::SendShowDialog(EditorState& session, QWidget* parent) : QDialog(parent), s_(session)
{
    setObjectName("sendShowDialog");
    setWindowTitle(QStringLiteral("Send Show to Board"));
    autostart_ = new QCheckBox(QStringLiteral("Play at power-up"), this);
    autostart_->setObjectName("autostartBox");
    loops_ = new QSpinBox(this);
    loops_->setObjectName("loopsBox");
    // The rounds box starts at 1. A count of 0 is produced only by "for ever", in options().
    loops_->setRange(1, 65535);
    forever_ = new QCheckBox(QStringLiteral("for ever"), this);
    forever_->setObjectName("foreverBox");
    pause_ = new QSpinBox(this);
    pause_->setObjectName("pauseBox");
    pause_->setRange(0, 65535);
    pause_->setSuffix(QStringLiteral(" ms"));
    end_ = new QComboBox(this);
    end_->setObjectName("endBox");
    end_->addItem(QStringLiteral("hold the last step"));
    end_->addItem(QStringLiteral("return home"));
    port_ = new QLabel(this);
    port_->setObjectName("boardPortLabel");
    capacity_ = new QLabel(this);
    capacity_->setObjectName("capacityLabel");
    meter_ = new QProgressBar(this);
    meter_->setObjectName("capacityMeter");
    meter_->setTextVisible(false);
    progress_ = new QProgressBar(this);
    progress_->setObjectName("sendProgress");
    progress_->setRange(0, 100);
    progress_->setValue(0);
    status_ = new QLabel(this);
    status_->setObjectName("sendStatus");
    status_->setWordWrap(true);

    auto* rounds = new QHBoxLayout;
    rounds->addWidget(loops_);
    rounds->addWidget(forever_);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Board:"), port_);
    form->addRow(autostart_);
    form->addRow(QStringLiteral("Rounds:"), rounds);
    form->addRow(QStringLiteral("Pause between rounds:"), pause_);
    form->addRow(QStringLiteral("At the end:"), end_);
    form->addRow(QStringLiteral("Room on the board:"), capacity_);
    form->addRow(meter_);
    form->addRow(QStringLiteral("Progress:"), progress_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    send_ = buttons->addButton(QStringLiteral("Send"), QDialogButtonBox::AcceptRole);
    send_->setObjectName("sendButton");
    connect(send_, &QPushButton::clicked, this, &SendShowDialog::send);
    connect(buttons, &QDialogButtonBox::rejected, this, &SendShowDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(status_);
    layout->addWidget(buttons);

    // Ticking "for ever" disables the rounds box, since options() then ignores its value.
    connect(forever_, &QCheckBox::toggled, loops_, &QSpinBox::setDisabled);
    for (QCheckBox* box : {autostart_, forever_})
        connect(box, &QCheckBox::toggled, this, &SendShowDialog::replan);
    for (QSpinBox* box : {loops_, pause_})
        connect(box, &QSpinBox::valueChanged, this, &SendShowDialog::replan);
    connect(end_, &QComboBox::currentIndexChanged, this, &SendShowDialog::replan);
    // Called once here so that the labels, meter and Send button are filled before the dialog is
    // first shown.
    replan();
}

SendShowDialog::~SendShowDialog()
{
    // A std::thread still joinable at destruction calls std::terminate, so a finished or running
    // upload is joined here.
    if (worker_.joinable())
        worker_.join();
}

board::ShowOptions SendShowDialog::options() const
{
    board::ShowOptions o;
    o.autostart = autostart_->isChecked();
    o.loops = forever_->isChecked() ? 0 : loops_->value();
    o.pauseMs = pause_->value();
    o.endHome = end_->currentIndex() == 1;
    return o;
}

void SendShowDialog::replan()
{
    plan_ = planShowSend(s_, options());
    port_->setText(QStringLiteral("%1 at %2 baud").arg(QString::fromStdString(plan_.device)).arg(plan_.baud));
    capacity_->setText(QString::fromStdString(plan_.capacityText));
    meter_->setRange(0, plan_.capacity);
    // Clamped so the meter never runs past its range when the data needs more columns than the
    // board has room for.
    meter_->setValue(std::min(plan_.capacity, s_.lastDataCol()));
    status_->setText(QString::fromStdString(plan_.refusal));
    send_->setEnabled(plan_.refusal.empty() && !sending_);
}

void SendShowDialog::send()
{
    // Refuses while a plan is refused, while an upload runs, or while the editor is playing.
    if (!plan_.refusal.empty() || sending_ || s_.playing)
        return;
    sending_ = true;
    send_->setEnabled(false);
    progress_->setValue(0);
    status_->setText(QStringLiteral("Sending to %1...").arg(QString::fromStdString(plan_.device)));
    // Records whether the line was open, so that finished reopens it only in that case.
    lineWasOpen_ = releaseLineForBoard(s_);
    // Assigning to a joinable std::thread terminates, so the previous, already finished worker is
    // joined first.
    if (worker_.joinable())
        worker_.join();
    QPointer<SendShowDialog> self(this);
    // The plan is copied, so a replan during the upload does not change what is sent. The worker
    // never touches widgets itself, only through queued calls that check self.
    worker_ = std::thread([self, plan = plan_] {
        board::PosixBoardPort port;
        std::string why;
        bool ok = port.open(plan.device, plan.baud, plan.settleMs, &why);
        // The upload is skipped when opening fails, and why then holds the open error. Progress is
        // a whole percentage, so 30 of 120 gives 25.
        ok = ok && board::uploadShow(port, plan.show, &why, [self](std::size_t done, std::size_t total) {
                 const int percent = static_cast<int>(done * 100 / total);
                 QMetaObject::invokeMethod(
                     self, [self, percent] { if (self) self->progress_->setValue(percent); }, Qt::QueuedConnection);
             });
        const QString message = ok ? QStringLiteral("The show of %1 steps is stored on the board and checked.")
                                         .arg(plan.show.steps)
                                   : QString::fromStdString(plan.device + ": " + why);
        QMetaObject::invokeMethod(
            self, [self, ok, message] { if (self) self->finished(ok, message); }, Qt::QueuedConnection);
    });
}

void SendShowDialog::finished(bool ok, const QString& message)
{
    sending_ = false;
    if (ok)
        progress_->setValue(100);
    status_->setText(message);
    if (lineWasOpen_) {
        const CommandResult reopened = restoreLineAfterBoard(s_);
        // If the line cannot be reopened, the reason is added after the upload's own message
        // rather than replacing it.
        if (!reopened)
            status_->setText(message + QStringLiteral("\nThe port could not be opened again: ") +
                             QString::fromStdString(reopened.reason));
    }
    // Send is re-enabled according to the current plan, which the options may have changed during
    // the upload.
    send_->setEnabled(plan_.refusal.empty());
}

void SendShowDialog::reject()
{
    // While an upload is running, Close, Escape and the window's close button are ignored.
    if (sending_)
        return;
    QDialog::reject();
}

} // namespace kalvor::ui
