#pragma once
// While a motion holds the window (a play, a column move, a homing, a mode
// switch), the Play all Sequence button reads "Stop" and, like Esc, asks the
// motion to end at the next command boundary. Every other input of the user
// that arrives meanwhile is dropped, never carried out later; input to a
// question the motion asks (a modal box) still reaches it.
#include <QObject>
#include <QString>

class QEvent;
class QPushButton;

namespace kalvor {
struct Session;
}

namespace kalvor::ui {

class StopControl : public QObject {
    Q_OBJECT
public:
    StopControl(Session& session, QPushButton* button, QObject* parent = nullptr);
    ~StopControl() override;

    // The motion began: the button turns into Stop, input is held back.
    void arm();
    // The motion ended: the button gets its caption back.
    void disarm();
    bool armed() const { return armed_; }

    // Esc, or a press on the Stop control: asks the motion to stop. True
    // when the event was one of these; it is then consumed.
    bool takeStop(QObject* receiver, QEvent* event);

    static bool isUserInput(const QEvent* event);

    static constexpr const char* kStopCaption = "Stop";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Session& s_;
    QPushButton* button_;
    QString caption_;
    bool wasEnabled_ = false;
    bool armed_ = false;
};

} // namespace kalvor::ui
