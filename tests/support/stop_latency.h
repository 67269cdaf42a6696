#pragma once
// How late commands still reach the controller after a stop: Play all
// Sequence into a pseudo-terminal whose board takes bytes at the line's pace,
// a stop asked for from another thread (as the window's Esc or a signal
// would) part-way, then the time of the last command the board received, and
// from the program's side what was still to cross the line when the stop came
// and what it handed over after.
#include <algorithm>
#include <atomic>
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
#include "support/recording_clock.h"

namespace kalvor::test {

struct StopLatency {
    double latency = 0;          // seconds from the stop to the last command's arrival
    std::size_t commands = 0;    // commands the board received
    std::size_t bytes = 0;       // bytes it received: never part of a command
    std::size_t streamBytes = 0; // the whole stream the play would have sent
    // By the pacer's own clock readings: bytes handed over that a line at
    // its pace could not yet have carried when the stop was asked for ...
    double inFlightAtStop = 0;
    // ... and the writes, and their bytes, that began after it.
    std::size_t writesAfterStop = 0;
    std::size_t handedAfterStop = 0;
    std::string status; // the status line afterwards
    int servoColumn = 0;
};

// The port as the program sees it, noting each write with the pacer's clock
// reading for it and whether the stop had been asked for when it began.
class StopWatchLine : public SerialLine {
public:
    StopWatchLine(SerialLine& inner, const RecordingClock& clock) : inner_(inner), clock_(clock) {}
    bool open(int port, const std::string& settings, int size, std::string* error) override
    {
        return inner_.open(port, settings, size, error);
    }
    void close() override { inner_.close(); }
    bool isOpen() const override { return inner_.isOpen(); }
    bool setSettings(const std::string& settings) override { return inner_.setSettings(settings); }
    int bytesWaiting() override { return inner_.bytesWaiting(); }
    bool drain() override { return inner_.drain(); }
    bool write(std::string_view bytes) override
    {
        writes.push_back({clock_.last, bytes.size(), stopAsked.load()});
        return inner_.write(bytes);
    }
    struct Write {
        double time;
        std::size_t bytes;
        bool afterStop;
    };
    std::vector<Write> writes;
    std::atomic<bool> stopAsked{false};

private:
    SerialLine& inner_;
    const RecordingClock& clock_;
};

// Plays steps of 1 s each (servo 1 swinging) at baud and stops stopAfter
// seconds into the stream. Empty when no pseudo-terminal can be had.
inline std::optional<StopLatency> measureStopLatency(int baud, double stopAfter, int steps = 10)
{
    PtyController board;
    board.setLineRate(baud);
    if (!board.start())
        return std::nullopt;
    PosixSerialLine port(board.devicePath());
    RecordingClock clock;
    StopWatchLine line(port, clock);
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
    std::thread stopper([&] {
        // The stream begins once the first command arrives.
        board.waitForCommands(1, 5);
        std::this_thread::sleep_for(std::chrono::duration<double>(stopAfter));
        stoppedAt = SteadyClock().seconds(); // the program's clock is the program's to read
        s.requestStop();
        line.stopAsked = true;
    });
    playSequence(s);
    stopper.join();
    // Whatever was still in the driver's queue goes out now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    port.close();

    StopLatency out;
    const auto got = board.received();
    out.commands = got.size();
    out.bytes = board.byteCount();
    out.streamBytes = static_cast<std::size_t>(s.playBytes);
    // What the pacer counts as not yet carried, followed from write to write
    // up to the stop.
    const double bytesPerSecond = baud / 10.0;
    double unsent = 0;
    double at = 0;
    for (const auto& w : line.writes) {
        if (w.afterStop || w.time > stoppedAt) {
            ++out.writesAfterStop;
            out.handedAfterStop += w.bytes;
            continue;
        }
        unsent = std::max(0.0, unsent - (w.time - at) * bytesPerSecond) + static_cast<double>(w.bytes);
        at = w.time;
    }
    out.inFlightAtStop = std::max(0.0, unsent - (stoppedAt - at) * bytesPerSecond);
    out.latency = got.empty() ? 0 : got.back().time - stoppedAt;
    out.status = s.view.status;
    out.servoColumn = s.vars.servosAtColumn;
    return out;
}

} // namespace kalvor::test
