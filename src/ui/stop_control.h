#pragma once
// While a motion runs (a play, a column move, a homing, a mode
// switch), the Play all Sequence button reads "Stop" and, like Esc, asks the
// motion to end at the next command boundary.
#include <QObject>
#include <QString>

class QPushButton;

namespace kalvor {
struct EditorState;
} // namespace kalvor

namespace kalvor::ui {

class StopControl : public QObject {
    Q_OBJECT
public:
    StopControl(EditorState& session, QPushButton* button, QObject* parent = nullptr);

    // The motion began: the button turns into Stop.
    void arm();
    // The motion ended: the button gets its caption back.
    void disarm();
    bool armed() const { return armed_; }

    QPushButton* button() const { return button_; }

    static constexpr const char* kStopCaption = "Stop";

private:
    EditorState& s_;
    QPushButton* button_;
    QString caption_;
    bool wasEnabled_ = false;
    bool armed_ = false;
};

} // namespace kalvor::ui
