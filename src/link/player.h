#pragma once
// The open line's player. Whatever the program sends (a stream being played,
// the commands of a column move, a bar's drag) waits in the pacer and goes
// out here, no more than the pacer's lead ahead of what the line can have
// carried, so that a stop takes effect within that lead and progress follows
// the servos. The player stops at a command boundary when asked, and tells a
// lost line from a finished send.
//
// It owns no thread: where it waits it hands the time to its caller's rest,
// which sleeps (the command line) or lets a window's event loop run (the
// editor), so the window never nests its event loop inside a motion.
#include <functional>

namespace kalvor {

class Clock;
class LinePacer;
class SerialLine;

enum class PlayEnd {
    Done,    // what was asked for is on the line
    Stopped, // a stop was asked for; the rest was dropped at a command boundary
    Lost,    // the line refused a write, its queue could not be read, or it stalled
};

struct PlayHooks {
    // Polled between writes; true ends the send at the next command boundary.
    std::function<bool()> stopRequested;
    // Called at least every kProgressSeconds of clock time while waiting.
    std::function<void()> progress;
    // Rests until the clock reads at least the given time (or a little
    // earlier); empty: the clock's own sleep.
    std::function<void(double until)> rest;
    // While the line settles after opening: the seconds left, and 0 once it
    // has settled.
    std::function<void(double secondsLeft)> settling;
};

class Player {
public:
    // How often progress is reported while waiting.
    static constexpr double kProgressSeconds = 0.005;
    // Longest rest while bytes wait for the line: well inside the lead, so
    // the line never runs dry, and short enough to notice a stop at once.
    static constexpr double kRestSeconds = 0.004;
    // How often a settling line is looked at (the status shows the wait).
    static constexpr double kSettleLookSeconds = 0.05;

    Player(SerialLine& line, LinePacer& pacer, Clock& clock, int baud);

    // Until everything queued (and everything a source still gives) is handed to the line.
    PlayEnd handOver(const PlayHooks& hooks);
    // Until the line can have carried everything handed to it.
    PlayEnd carry(const PlayHooks& hooks);

private:
    template <class Done> PlayEnd wait(const PlayHooks& hooks, Done done);

    SerialLine& line_;
    LinePacer& pacer_;
    Clock& clock_;
    int baud_;
};

} // namespace kalvor
