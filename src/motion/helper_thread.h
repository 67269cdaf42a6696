#pragma once
// A second thread kept for generating a stream on two threads. After
// each job it stays awake a little while before it sleeps, so that streams
// generated one after another do not each pay for waking it (which takes
// longer than generating a typical sequence).
#include <functional>

namespace kalvor {

// Runs job on the helper thread while the caller goes on, then waits for
// it. job must not throw: it catches and hands back what it would throw.
// start() says false, without running it, when no helper thread can be had;
// the caller then does the work itself.
class HelperThread {
public:
    static HelperThread& instance();

    bool start(std::function<void()> job);
    // Waits until the job started last has finished.
    void finish();
    // The same, or takes the job back when the helper has not begun it (it
    // was asleep, say): for a job that the caller may have done already.
    void finishOrTakeBack();

    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

private:
    HelperThread();
    ~HelperThread();
    struct State;
    State* state_;
};

} // namespace kalvor
