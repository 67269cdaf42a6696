#pragma once
// While the core holds the thread with a send or a move, the window still
// repaints, but what the user types or clicks then must not be carried out,
// neither during the motion nor after it. Closed, the gate drops every input
// event of the application as it arrives, except:
//  - input to a modal window (a question asked during the motion),
//  - what the stop hook lets through (Esc, a Stop control).
#include <QObject>
#include <functional>

class QEvent;

namespace kalvor::ui {

class InputGate : public QObject {
    Q_OBJECT
public:
    // Sees every input event while the gate is closed. True lets the event
    // reach its receiver; false drops it (the hook may act on it first, as
    // Esc requesting a stop does).
    using StopHook = std::function<bool(QObject* receiver, QEvent* event)>;

    explicit InputGate(QObject* parent = nullptr);
    ~InputGate() override;

    void close();
    void open();
    bool isClosed() const { return closed_; }

    void setStopHook(StopHook hook) { stopHook_ = std::move(hook); }

    static bool isUserInput(const QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool closed_ = false;
    StopHook stopHook_;
};

} // namespace kalvor::ui
