#pragma once
// While a motion holds the window (a play, a column move, a homing, a mode
// switch), the Play all Sequence button reads "Stop" and, like Esc, asks the
// motion to end at the next command boundary. The window's input gate hands
// it the input that arrives meanwhile; all else is dropped there.
#include <QObject>
#include <QString>

class QEvent;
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

    // Esc, or a press on the Stop control: asks the motion to stop. True
    // when the event was one of these; it is then consumed.
    bool takeStop(QObject* receiver, QEvent* event);

    static constexpr const char* kStopCaption = "Stop";

private:
    EditorState& s_;
    QPushButton* button_;
    QString caption_;
    bool wasEnabled_ = false;
    bool armed_ = false;
};

} // namespace kalvor::ui
