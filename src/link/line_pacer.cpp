#include "link/line_pacer.h"

#include <algorithm>

#include "link/serial_line.h"

namespace kalvor {

namespace {

constexpr std::size_t kCommandSize = 3;
// A source is asked for more while less than this waits: far more than the
// lead at any rate, so the line never waits for the generator.
constexpr std::size_t kRefillBytes = 64 * 1024;
// Bytes handed over are let go once they are this many.
constexpr std::size_t kKeepSentBytes = 1024 * 1024;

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

void LinePacer::queue(Source source)
{
    source_ = std::move(source);
    refill();
}

void LinePacer::refill()
{
    while (source_ && queued() < kRefillBytes) {
        if (head_ >= kKeepSentBytes || head_ == pending_.size()) {
            pending_.erase(0, head_);
            head_ = 0;
        }
        if (!source_(pending_))
            source_ = nullptr;
    }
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
    refill();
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
    std::optional<std::string> filtered;
    if (filter_) {
        filtered = filter_(piece, ahead / bytesPerSecond(baud));
        if (!filtered)
            return !stalled(now);
    }
    const std::string_view out = filtered ? std::string_view(*filtered) : piece;
    if (!out.empty() && !line.write(out))
        return false;
    handedOver_.feed(piece);
    head_ += room;
    clockBytes_ += static_cast<double>(out.size());
    lastMove_ = now;
    if (head_ == pending_.size()) {
        pending_.clear();
        head_ = 0;
    }
    refill();
    return true;
}

bool LinePacer::writeAll(SerialLine& line)
{
    // Without a clock to pace by, a source is taken whole.
    while (source_) {
        if (!source_(pending_))
            source_ = nullptr;
    }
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
    source_ = nullptr;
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
