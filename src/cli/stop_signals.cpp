/*
 * Records which stop signal arrived and raises the shared stop flag that play and simulate poll in
 * their loops.
 */
#include "cli/stop_signals.h"

namespace kalvor::cli {

std::atomic<bool> gStop{false};
volatile std::sig_atomic_t gStopSignal = 0;

namespace {

void onStopSignal(int sig)
{
    gStopSignal = sig;
    gStop = true;
}

} // namespace

void catchStopSignals()
{
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

} // namespace kalvor::cli
