#pragma once
// SIGINT, SIGTERM and SIGHUP ask a long-running subcommand (play, simulate)
// to stop at its next safe point rather than killing it there.
#include <atomic>
#include <csignal>

namespace kalvor::cli {

// Set by one of the signals; `stopSignal` is which.
extern std::atomic<bool> gStop;
extern volatile std::sig_atomic_t gStopSignal;

// Installs the handler, without SA_RESTART: a wait in progress returns and
// looks at the flag.
void catchStopSignals();

} // namespace kalvor::cli
