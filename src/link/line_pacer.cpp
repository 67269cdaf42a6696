#include "link/line_pacer.h"

#include <algorithm>

#include "link/serial_line.h"

namespace kalvor {

namespace {

constexpr std::size_t kCommandSize = 3;

double bytesPerSecond(int baud)
{
    return (baud > 0 ? baud : 9600) / 10.0;
}

} // namespace

void LinePacer::queue(std::string_view bytes)
{
    if (idle()) {
        pending_.clear();
        head_ = 0;
    }
    pending_.append(bytes);
}

double LinePacer::unsent(SerialLine& line, int baud, double now)
{
    if (lastMove_ < 0)
        lastMove_ = now;
    clockBytes_ = std::max(0.0, clockBytes_ - (now - clockTime_) * bytesPerSecond(baud));
    clockTime_ = now;
    const int inDriver = line.bytesWaiting();
    if (inDriver < 0)
        return -1;
    if (inDriver < driverQueue_ || inDriver == 0)
        lastMove_ = now;
    driverQueue_ = inDriver;
    return std::max(clockBytes_, static_cast<double>(inDriver));
}

bool LinePacer::stalled(double now) const
{
    return driverQueue_ > 0 && lastMove_ >= 0 && now - lastMove_ > kStallSeconds;
}

bool LinePacer::writeDue(SerialLine& line, int baud, double now)
{
    if (idle())
        return true;
    const double ahead = unsent(line, baud, now);
    if (ahead < 0)
        return false;
    const double lead = kLeadSeconds * bytesPerSecond(baud);
    std::size_t room = ahead <= 0 ? kCommandSize : 0;
    if (lead > ahead)
        room = std::max(room, static_cast<std::size_t>(lead - ahead) / kCommandSize * kCommandSize);
    // A stream that does not end on a command boundary still goes out whole.
    if (queued() < kCommandSize)
        room = ahead <= 0 || lead > ahead ? queued() : room;
    room = std::min(room, queued());
    if (room == 0)
        return !stalled(now);
    const std::string_view piece = std::string_view(pending_).substr(head_, room);
    if (!line.write(piece))
        return false;
    handedOver_.feed(piece);
    head_ += room;
    clockBytes_ += static_cast<double>(room);
    lastMove_ = now;
    if (idle()) {
        pending_.clear();
        head_ = 0;
    }
    return true;
}

bool LinePacer::writeAll(SerialLine& line)
{
    if (idle())
        return true;
    const std::string_view rest = std::string_view(pending_).substr(head_);
    const bool ok = line.write(rest);
    if (ok)
        handedOver_.feed(rest);
    dropQueued();
    return ok;
}

void LinePacer::dropQueued()
{
    pending_.clear();
    head_ = 0;
}

void LinePacer::reset()
{
    dropQueued();
    clockBytes_ = 0;
    driverQueue_ = 0;
    lastMove_ = -1;
}

} // namespace kalvor
