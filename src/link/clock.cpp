/*
 * Reads the machine's steady clock as a count of seconds in a double, and turns such a reading
 * back into a steady_clock time point to sleep until.
 */
#include "link/clock.h"

#include <chrono>
#include <thread>

namespace kalvor {

namespace {
using Seconds = std::chrono::duration<double>;
} // namespace

double SteadyClock::seconds()
{
    return Seconds(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::sleepUntil(double t)
{
    // The cast truncates toward zero, so the wake may come slightly before t, which
    // Clock::sleepUntil allows.
    const auto when = std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(Seconds(t)));
    std::this_thread::sleep_until(when);
}

} // namespace kalvor
