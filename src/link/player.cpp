/*
 * Drives the pacer's queue onto the line from the caller's thread. handOver and carry share one
 * waiting loop. On each turn it checks for a stop, waits out a settling line, has the pacer write
 * what is due, then asks a per-mode test whether it is finished. Between turns it rests through
 * the caller's hook or the clock.
 */
#include "link/player.h"

#include <algorithm>

#include "link/clock.h"
#include "link/line_pacer.h"
#include "link/serial_line.h"

namespace kalvor {

Player::Player(SerialLine& line, LinePacer& pacer, Clock& clock, int baud)
    : line_(line), pacer_(pacer), clock_(clock), baud_(baud > 0 ? baud : 9600)
{}

template <class Done> PlayEnd Player::wait(const PlayHooks& hooks, Done done)
{
    const auto rest = [&](double until) {
        if (hooks.rest)
            hooks.rest(until);
        else
            clock_.sleepUntil(until);
    };
    double lastProgress = clock_.seconds();
    bool settling = false;
    for (;;) {
        if (hooks.stopRequested && hooks.stopRequested()) {
            // Dropping the queue before returning makes the stop land on a command boundary; an
            // open settling report is closed with 0.
            pacer_.dropQueued();
            if (settling && hooks.settling)
                hooks.settling(0);
            return PlayEnd::Stopped;
        }
        const double t = clock_.seconds();
        // Nothing goes out before a board that resets on opening listens.
        if (const double left = pacer_.idle() ? 0 : line_.settleSeconds(); left > 0) {
            settling = true;
            if (hooks.settling)
                hooks.settling(left);
            if (hooks.progress)
                hooks.progress();
            rest(t + std::min(left, kSettleLookSeconds));
            continue;
        }
        if (settling) {
            settling = false;
            if (hooks.settling)
                hooks.settling(0);
        }
        if (!pacer_.writeDue(line_, baud_, t))
            return PlayEnd::Lost;
        const int state = done(t);
        if (state < 0 || pacer_.stalled(t))
            return PlayEnd::Lost;
        if (state > 0)
            return PlayEnd::Done;
        if (t - lastProgress >= kProgressSeconds) {
            if (hooks.progress)
                hooks.progress();
            lastProgress = t;
        }
        // A line slower than 7500 baud carries a command in more than 4 ms:
        // resting for one command's time is enough there.
        rest(t + std::min(kRestSeconds, 30.0 / baud_));
    }
}

PlayEnd Player::handOver(const PlayHooks& hooks)
{
    return wait(hooks, [&](double) { return pacer_.idle() ? 1 : 0; });
}

PlayEnd Player::carry(const PlayHooks& hooks)
{
    return wait(hooks, [&](double t) {
        if (!pacer_.idle())
            return 0;
        const double left = pacer_.unsent(line_, baud_, t);
        // A negative unsent time reports a lost line, exactly zero a finished send, and anything
        // positive keeps waiting.
        return left < 0 ? -1 : left <= 0 ? 1 : 0;
    });
}

} // namespace kalvor
