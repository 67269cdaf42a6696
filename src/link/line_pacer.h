#pragma once
// Keeps what the program hands a serial line within a few hundredths of a
// second of what the line itself can have carried. Bytes handed to the kernel
// (or to a USB adapter) are out of the program's hands: a stop or a signal
// cannot take them back, and progress shown from them runs ahead of the servos.
// So sends are queued here and written in small pieces as the line moves.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "link/sent_positions.h"

namespace kalvor {

class SerialLine;

class LinePacer {
public:
    // How far ahead of the line a send may run.
    static constexpr double kLeadSeconds = 0.04;
    // A line that has not moved for this long while bytes wait is gone.
    static constexpr double kStallSeconds = 2.0;

    // Appends bytes to send; nothing is written yet.
    void queue(std::string_view bytes);
    // Appends the next piece of a stream to its argument; false once the
    // stream has ended. A long stream is generated as it goes out, so that
    // only a piece of it is held at a time.
    using Source = std::function<bool(std::string& piece)>;
    // Sends what source gives after what is queued.
    void queue(Source source);
    bool idle() const { return head_ == pending_.size() && !source_; }

    // Where a send is locked to another clock (a sound track): given the
    // whole commands about to be handed over and the seconds of line time
    // handed over but not yet carried, returns what to hand over in their
    // place (fillers repeated or left out), or nothing to hold them back for
    // now. What the line carries is counted from what is handed over; the
    // servos' positions and the byte count from the commands given.
    using HandOverFilter = std::function<std::optional<std::string>(std::string_view commands, double unsentSeconds)>;
    void setHandOverFilter(HandOverFilter filter) { filter_ = std::move(filter); }
    std::size_t queued() const { return pending_.size() - head_; }

    // Writes, without waiting, the whole commands the lead allows at time now
    // (seconds of a steady clock). False when the line failed: a write was
    // refused, the driver's queue cannot be read, or it has not fallen for
    // kStallSeconds while bytes wait.
    bool writeDue(SerialLine& line, int baud, double now);
    // Hands everything over at once, for a sender with no clock.
    bool writeAll(SerialLine& line);
    // Bytes handed over that the line cannot have carried by now: the larger
    // of the count by the clock (baud / 10 bytes a second since the line was
    // last idle) and the driver's output queue. Negative when the line failed.
    double unsent(SerialLine& line, int baud, double now);
    // When waiting longer than kStallSeconds on a driver queue that does not fall.
    bool stalled(double now) const;

    // Forgets what has not been handed over. Only whole commands are ever
    // handed over, so nothing half-sent is left behind.
    void dropQueued();
    // The port was closed or reopened: nothing is in flight any more.
    void reset();

    // What has been handed to the line so far: each servo's last position
    // and a running byte count.
    const SentPositions& handedOver() const { return handedOver_; }

private:
    // Takes pieces from the source while little is left to send.
    void refill();

    Source source_;
    HandOverFilter filter_;
    std::string pending_;
    std::size_t head_ = 0;  // first byte not yet handed over
    double clockBytes_ = 0; // unsent by the clock's count at clockTime_
    double clockTime_ = 0;
    int driverQueue_ = 0;  // the driver's last report
    double lastMove_ = -1; // last time the line took or carried a byte
    SentPositions handedOver_;
};

} // namespace kalvor
