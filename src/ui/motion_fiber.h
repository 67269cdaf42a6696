#pragma once
// A command that moves the servos reads as straight-line code: send, wait for
// the line, send again. It runs here on a stack of its own, on the window's
// thread: where it would wait, it suspends, the event loop carries on (paint,
// scroll, Esc), and a timer resumes it when the line is due. So no event loop
// is ever nested inside a motion, and the command and the window never touch
// the editor's state at the same time.
#include <exception>
#include <functional>
#include <memory>

namespace kalvor::ui {

class MotionFiber {
public:
    MotionFiber();
    ~MotionFiber();
    MotionFiber(const MotionFiber&) = delete;
    MotionFiber& operator=(const MotionFiber&) = delete;

    // Runs job until it suspends or ends. True when it ended (at once, or
    // after suspending, see resume). Only when idle().
    bool start(std::function<void()> job);
    // Continues a suspended job until it suspends again or ends; true when
    // it ended. An exception the job let out is rethrown here.
    bool resume();
    // From inside the job: back to whoever started or resumed it.
    void suspend();

    bool idle() const { return state_ == State::Idle; }
    bool suspended() const { return state_ == State::Suspended; }
    // The calling code runs inside the job now.
    bool inside() const { return state_ == State::Running; }

private:
    enum class State { Idle, Running, Suspended };
    struct Context;
    static void entry(unsigned lo, unsigned hi);
    bool switchIn();

    std::unique_ptr<Context> context_;
    State state_ = State::Idle;
    std::function<void()> job_;
    std::exception_ptr failure_;
    bool ended_ = false;
};

} // namespace kalvor::ui
