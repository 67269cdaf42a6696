/*
 * Runs an export on a worker thread while a progress dialog shows and the main window's menus and
 * central widget are disabled. The constructor builds the dialog, locks the window and starts the
 * worker. The worker reports back through queued calls, so showProgress and workDone run on the
 * window's thread. workDone joins the worker, restores the window, runs endExport as a window
 * command, signals finished and schedules the job's deletion. Cancelling only sets the atomic flag
 * the worker checks; the destructor sets it too and joins.
 */
#include "ui/export_job.h"

#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "app/editor_state.h"
#include "ui/main_window.h"

namespace kalvor::ui {

namespace {

// Esc and the title bar's close button cancel the work; the dialog goes
// only when the worker has ended.
class ProgressDialog : public QDialog {
public:
    ProgressDialog(QWidget* parent, std::function<void()> onCancel) : QDialog(parent), onCancel_(std::move(onCancel))
    {}
    // Esc and the close button call reject; overriding it to cancel keeps the dialog up until
    // workDone hides it.
    void reject() override { onCancel_(); }

private:
    std::function<void()> onCancel_;
};

} // namespace

ExportJob::ExportJob(MainWindow& window, EditorState& session, ExportRequest request, ExportProgress pace)
    : QObject(&window), window_(window), s_(session), request_(std::move(request))
{
    setObjectName("exportJob");
    dialog_ = new ProgressDialog(&window, [this] { cancel(); });
    dialog_->setObjectName("exportProgress");
    dialog_->setWindowTitle(QStringLiteral("Export ASCII code"));
    auto* layout = new QVBoxLayout(dialog_);
    label_ = new QLabel(QStringLiteral("Exporting ASCII code..."), dialog_);
    bar_ = new QProgressBar(dialog_);
    bar_->setObjectName("exportProgressBar");
    bar_->setRange(0, 100);
    bar_->setMinimumWidth(300);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), dialog_);
    cancelButton_->setObjectName("exportCancelButton");
    cancelButton_->setDefault(true);
    connect(cancelButton_, &QPushButton::clicked, this, &ExportJob::cancel);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    layout->addWidget(cancelButton_, 0, Qt::AlignRight);
    // Modal, but shown rather than run: the window's own event loop goes on.
    dialog_->setWindowModality(Qt::ApplicationModal);
    // Locking before the dialog shows records the enabled states the window had beforehand.
    lockWindow(true);
    dialog_->show();

    // The worker sees its copy of the work, the cancel flag and this object
    // only to queue calls to it; the destructor waits for it.
    worker_ = std::thread([this, work = request_.work, pace = std::move(pace)] {
        int sent = -1;
        const ExportOutcome outcome = runExportWork(work, &cancel_, [&](ExportStage stage, double pct) {
            if (pace)
                pace(stage, pct);
            // The percent is truncated and sent only when it changes: reports of 41.2, 41.7 and
            // 42.0 queue two calls (41 and 42), not three.
            const int shown = static_cast<int>(pct);
            if (shown != sent) {
                sent = shown;
                QMetaObject::invokeMethod(this, [this, shown] { showProgress(shown); }, Qt::QueuedConnection);
            }
        });
        // The outcome is captured by value, so it outlives the worker's frame.
        QMetaObject::invokeMethod(this, [this, outcome] { workDone(outcome); }, Qt::QueuedConnection);
    });
}

ExportJob::~ExportJob()
{
    cancel_ = true;
    // If workDone has already joined, joinable is false and nothing is waited for.
    if (worker_.joinable())
        worker_.join();
}

void ExportJob::cancel()
{
    // exchange returns the old value: a second cancel, or one after workDone has cleared dialog_,
    // leaves the labels alone.
    if (cancel_.exchange(true) || !dialog_)
        return;
    label_->setText(QStringLiteral("Cancelling..."));
    cancelButton_->setEnabled(false);
}

void ExportJob::showProgress(int percent)
{
    bar_->setValue(percent);
}

void ExportJob::lockWindow(bool locked)
{
    QWidget* menus = window_.menuBar();
    QWidget* central = window_.centralWidget();
    if (locked) {
        // Unlocking restores these states, so a menu bar that was already disabled stays disabled.
        menusWereEnabled_ = menus->isEnabled();
        centralWasEnabled_ = central->isEnabled();
        menus->setEnabled(false);
        central->setEnabled(false);
    } else {
        menus->setEnabled(menusWereEnabled_);
        central->setEnabled(centralWasEnabled_);
    }
}

void ExportJob::workDone(const ExportOutcome& outcome)
{
    // Queuing this call is the worker's last act, so the join returns promptly.
    worker_.join();
    dialog_->hide();
    dialog_->deleteLater();
    dialog_ = nullptr;
    lockWindow(false);
    window_.run({"Export ASCII code", ""}, [this, &outcome] { endExport(s_, request_, outcome); });
    emit finished();
    // Gone from the window's children at once: a new export may start.
    setParent(nullptr);
    deleteLater();
}

ExportJob* runningExport(const MainWindow& window)
{
    // The job is found as a direct child of the window, which is why workDone unparents it before
    // deletion.
    return window.findChild<ExportJob*>(QString(), Qt::FindDirectChildrenOnly);
}

void startExport(MainWindow& window, EditorState& session, ExportProgress pace)
{
    // A second request while one runs returns silently.
    if (runningExport(window))
        return;
    CommandResult refused;
    const auto name = askExportName(session, &refused);
    // A cancelled name dialog, or a refused beginExport, leaves nothing started.
    if (!name)
        return;
    auto request = beginExport(session, *name, &refused);
    if (request)
        new ExportJob(window, session, std::move(*request), std::move(pace));
}

} // namespace kalvor::ui
