#pragma once
// Tools > Send Show to Board...: the show options, how much of the board's
// room the show takes, and the upload with its progress. The upload runs on
// a thread of its own; the editor's line is closed meanwhile.
#include <QDialog>
#include <atomic>
#include <thread>

#include "app/show_send.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace kalvor {
struct EditorState;
}

namespace kalvor::ui {

class SendShowDialog : public QDialog {
    Q_OBJECT
public:
    SendShowDialog(EditorState& session, QWidget* parent = nullptr);
    ~SendShowDialog() override;

    board::ShowOptions options() const;
    QLabel* capacityLabel() const { return capacity_; }
    QLabel* statusLabel() const { return status_; }
    QPushButton* sendButton() const { return send_; }

    // Closing waits for an upload under way: it ends on its own within
    // seconds, and the line is never left half way.
    void reject() override;

private:
    void replan();
    void send();
    void finished(bool ok, const QString& message);

    EditorState& s_;
    ShowSendPlan plan_;
    QCheckBox* autostart_;
    QSpinBox* loops_;
    QCheckBox* forever_;
    QSpinBox* pause_;
    QComboBox* end_;
    QLabel* port_;
    QLabel* capacity_;
    QProgressBar* meter_;
    QProgressBar* progress_;
    QLabel* status_;
    QPushButton* send_;
    std::thread worker_;
    std::atomic<bool> sending_{false};
    bool lineWasOpen_ = false;
};

} // namespace kalvor::ui
