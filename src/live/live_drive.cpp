#include "live/live_drive.h"

#include <algorithm>
#include <cmath>

namespace kalvor {

LiveDrive::LiveDrive(const Robot& robot, const LiveMapping& mapping) : robot_(robot), mapping_(mapping), slots_(robot)
{}

void LiveDrive::setSent(const std::array<int, 8>& sent)
{
    slots_.setSent(sent);
    // A smoothed servo starts from where it stands, not from a jump.
    for (std::size_t i = 0; i < 8; ++i)
        if (smoothed_[i])
            smoothed_[i] = sent[i];
}

void LiveDrive::feed(const std::vector<LiveEvent>& events)
{
    for (const LiveEvent& e : events)
        for (std::size_t i = 0; i < 8; ++i) {
            const ServoMapping& m = mapping_.servos[i];
            if (m.source.kind == ControlSource::Kind::None || !(m.source == e.source))
                continue;
            target_[i] = wantedPosition(m, e.value, robot_.servo(static_cast<int>(i)));
            if (!smoothed_[i])
                smoothed_[i] = m.smoothingMs > 0 ? static_cast<double>(slots_.sent()[i]) : *target_[i];
        }
}

std::optional<ServoCommand> LiveDrive::nextSlot(double now)
{
    advance(now);
    return slots_.next(smoothed_);
}

void LiveDrive::advance(double now)
{
    const double dt = last_ ? std::max(0.0, now - *last_) : 0.0;
    last_ = now;
    for (std::size_t i = 0; i < 8; ++i) {
        if (!target_[i])
            continue;
        const int ms = mapping_.servos[i].smoothingMs;
        if (ms <= 0) {
            smoothed_[i] = target_[i];
            continue;
        }
        // First-order lag: reaches 63 % of a jump in the smoothing time,
        // whatever the rate at which slots are asked for.
        const double k = 1.0 - std::exp(-dt * 1000.0 / ms);
        smoothed_[i] = *smoothed_[i] + (*target_[i] - *smoothed_[i]) * k;
    }
}

} // namespace kalvor
