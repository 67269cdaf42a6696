#pragma once
// File > Export ASCII code... with its work on a thread of its own. The
// window's thread asks for the name and copies the grid's block out; the
// worker generates and writes both rates' files from that copy alone, never
// touching the editor; its progress and its end come back as queued calls.
// Meanwhile a small dialog follows the work and offers Cancel (Esc too). It
// is modal without an event loop of its own: the main window keeps
// repainting, but takes no input, and its commands show disabled, so nothing
// typed is carried out, then or later.
#include <QObject>
#include <atomic>
#include <thread>

#include "app/export_commands.h"

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;

namespace kalvor {
struct EditorState;
} // namespace kalvor

namespace kalvor::ui {

class MainWindow;

class ExportJob : public QObject {
    Q_OBJECT
public:
    // Starts the work at once. pace, when given, is called on the worker at
    // every report before the progress goes to the window (tests hold the
    // worker there).
    ExportJob(MainWindow& window, EditorState& session, ExportRequest request, ExportProgress pace = {});
    // A job dropped while it runs (the program ending) is cancelled and
    // waited for: its temporary files go with it.
    ~ExportJob() override;

    // Cancel, or Esc in the dialog: the worker stops at its next boundary.
    void cancel();
    QDialog* dialog() const { return dialog_; }

signals:
    // The outcome is on the status line; the job deletes itself next.
    void finished();

private:
    void showProgress(int percent);
    void workDone(const ExportOutcome& outcome);
    void lockWindow(bool locked);

    MainWindow& window_;
    EditorState& s_;
    ExportRequest request_;
    std::atomic<bool> cancel_{false};
    std::thread worker_;
    QDialog* dialog_ = nullptr;
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    bool menusWereEnabled_ = true, centralWasEnabled_ = true;
};

// The Export menu entry's command, run inside MainWindow::run: the dialog
// for the name, then a job on it. Nothing while a job runs already.
void startExport(MainWindow& window, EditorState& session, ExportProgress pace = {});

// The job running now, if any.
ExportJob* runningExport(const MainWindow& window);

} // namespace kalvor::ui
