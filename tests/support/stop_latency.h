#pragma once
// How late commands still reach the controller after a stop: Play all
// Sequence into a pseudo-terminal whose board takes bytes at the line's pace,
// a stop asked for from another thread (as the window's Esc or a signal
// would) part-way, then the time of the last command the board received.
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "app/editor_state.h"
#include "link/clock.h"
#include "link/posix_serial.h"
#include "link/pty_controller.h"
#include "app/port_commands.h"
#include "app/playback_commands.h"
#include "sequence/numbers.h"

namespace kalvor::test {

struct StopLatency {
    double latency = 0;          // seconds from the stop to the last command's arrival
    std::size_t commands = 0;    // commands the board received
    std::size_t bytes = 0;       // bytes it received: never part of a command
    std::size_t bytesAtStop = 0; // bytes it had received when the stop was asked for
    std::size_t streamBytes = 0; // the whole stream the play would have sent
    std::string status;       // the status line afterwards
    int servoColumn = 0;
};

// Plays steps of 1 s each (servo 1 swinging) at baud and stops stopAfter
// seconds into the stream. Empty when no pseudo-terminal can be had.
inline std::optional<StopLatency> measureStopLatency(int baud, double stopAfter, int steps = 10)
{
    PtyController board;
    board.setLineRate(baud);
    if (!board.start())
        return std::nullopt;
    PosixSerialLine line(board.devicePath());
    SteadyClock clock;
    EditorState s;
    s.line = &line;
    s.clock = &clock;
    s.robot.baudRate = static_cast<std::int16_t>(baud);
    s.robot.commPort = 1;
    openConfiguredPort(s);
    if (!line.isOpen())
        return std::nullopt;

    EditorGrid& g = s.grid;
    g.setColumnCount(steps + 2);
    for (int c = 1; c <= steps; ++c) {
        g.setCell(0, c, formatInt(c));
        g.setCell(1, c, c == steps ? "0" : "1");
        g.setCell(2, c, "100");
        for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
            g.setCell(r, c, r == kFirstServoRow ? (c % 2 ? "27" : "227") : "127");
    }
    g.setCurrentColumn(1);
    s.lineMode = LineMode::OnLine;
    s.vars.servosAtColumn = 1;

    double stoppedAt = 0;
    std::size_t bytesAtStop = 0;
    std::thread stopper([&] {
        // The stream begins once the first command arrives.
        board.waitForCommands(1, 5);
        std::this_thread::sleep_for(std::chrono::duration<double>(stopAfter));
        stoppedAt = clock.seconds();
        s.requestStop();
        // Counted after the stop: a late count only makes what came after
        // it look smaller.
        bytesAtStop = board.byteCount();
    });
    playSequence(s);
    stopper.join();
    // Whatever was still in the driver's queue goes out now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    line.close();

    StopLatency out;
    const auto got = board.received();
    out.commands = got.size();
    out.bytes = board.byteCount();
    out.bytesAtStop = bytesAtStop;
    out.streamBytes = s.vars.outputStream.size();
    out.latency = got.empty() ? 0 : got.back().time - stoppedAt;
    out.status = s.view.status;
    out.servoColumn = s.vars.servosAtColumn;
    return out;
}

} // namespace kalvor::test
