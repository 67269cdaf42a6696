/*
 * Keeps a stream of 3-byte servo commands in step with the sound card by adding or dropping filler
 * commands, which repeat a position a servo already holds. pass asks correction how many whole
 * command slots the stream is ahead of or behind the sound, then either prepends repeats through
 * hold or drops fillers while it copies. wire_ counts commands handed to the line and stream_
 * counts commands of the stream they stand for. Each divergence is logged in bends_, so
 * showTimeCarried can map line time back to show time. held_ and lastServo_ follow positions
 * across calls, so commands must pass in stream order.
 */
#include "sound/sound_lock.h"

#include <algorithm>
#include <cmath>

namespace kalvor::sound {

SoundLock::SoundLock(int baud, double offsetSeconds, double startSeconds)
    : slot_(baud > 0 ? 30.0 / baud : 0), offset_(offsetSeconds), start_(startSeconds)
{}

bool SoundLock::isFiller(unsigned char servo, unsigned char position) const
{
    // held_ starts at -1, which no byte equals, so a servo is never filled before its position is
    // known.
    return servo < 8 && held_[servo] == position;
}

long long SoundLock::correction(double soundPlayed, double lineCarried) const
{
    if (slot_ <= 0)
        return 0;
    // What is handed over but not yet carried plays before the next
    // command does; the sound goes on meanwhile.
    const double waiting = std::max(0.0, static_cast<double>(wire_) * slot_ - lineCarried);
    // The sound's show time at the moment the next command actually goes out.
    const double soundThen = soundPlayed + offset_ + waiting;
    // The show time of the next stream command. When it is later than soundThen, the stream runs
    // ahead and the result is positive, which means repeats are needed. For example, a 10 ms lead
    // at 3.125 ms slots gives lround(3.2) = 3.
    const double streamThen = start_ + static_cast<double>(stream_) * slot_;
    // Half a slot either way is as close as whole commands can come.
    return std::lround((streamThen - soundThen) / slot_);
}

void SoundLock::hold(std::string& out, long long count)
{
    if (count <= 0 || lastServo_ < 0)
        return; // no servo holds a known position yet: nothing to repeat
    // Each filler is the 255 marker, then the servo, then its held position.
    const char filler[3] = {static_cast<char>(255), static_cast<char>(lastServo_),
                            static_cast<char>(held_[static_cast<std::size_t>(lastServo_)])};
    for (long long i = 0; i < count; ++i)
        out.append(filler, 3);
    // Records that from this line position the stream stands still for count commands.
    bends_.push_back({wire_, stream_, count});
    wire_ += count;
    repeated_ += count;
}

std::string SoundLock::pass(std::string_view commands, double soundPlayed, double lineCarried)
{
    long long change = correction(soundPlayed, lineCarried);
    std::string out;
    // Makes room for any repeats so the appends don't reallocate.
    out.reserve(commands.size() + static_cast<std::size_t>(std::max(0LL, change)) * 3);
    if (change > 0)
        hold(out, change);
    // A trailing group shorter than 3 bytes is dropped.
    for (std::size_t i = 0; i + 3 <= commands.size(); i += 3) {
        const auto servo = static_cast<unsigned char>(commands[i + 1]);
        const auto position = static_cast<unsigned char>(commands[i + 2]);
        if (change < 0 && isFiller(servo, position)) {
            ++change;
            ++stream_;
            ++leftOut_;
            // A bend with holdFor 0 puts the stream one command ahead of the line from here on.
            bends_.push_back({wire_, stream_, 0});
            continue;
        }
        out.append(commands.substr(i, 3));
        // Commands for servo 8 or higher pass through but are never tracked, so they never count
        // as fillers.
        if (servo < 8) {
            held_[servo] = position;
            lastServo_ = servo;
        }
        ++wire_;
        ++stream_;
    }
    return out;
}

double SoundLock::showTimeCarried(double lineCarried) const
{
    // Commands carried so far, with a fraction; the floor on slot_ avoids dividing by zero.
    const double w = std::max(0.0, lineCarried) / std::max(slot_, 1e-12);
    // The last bend at or before the command being carried.
    auto it = std::upper_bound(bends_.begin(), bends_.end(), static_cast<std::int64_t>(std::floor(w)),
                               [](std::int64_t v, const Bend& b) { return v < b.wire; });
    double stream = w;
    if (it != bends_.begin()) {
        const Bend& b = *std::prev(it);
        // Inside a hold the stream stays put, then it moves one for one. Bend {10, 10, 3} at w
        // 14.5 gives 10 + (14.5 − 13) = 11.5.
        stream = static_cast<double>(b.stream) +
                 std::max(0.0, w - static_cast<double>(b.wire) - static_cast<double>(b.holdFor));
    }
    return start_ + stream * slot_;
}

} // namespace kalvor::sound
