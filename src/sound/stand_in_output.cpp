/*
 * A sound output that plays nothing: start records the caller's clock, and playedSeconds
 * extrapolates from it at rate_, capped at the loaded or set length. stop freezes the position at
 * its current value.
 */
#include "sound/stand_in_output.h"

#include <algorithm>
#include <utility>

#include "sound/sound_file.h"

namespace kalvor::sound {

StandInSoundOutput::StandInSoundOutput(std::function<double()> clock, double rate)
    : clock_(std::move(clock)), rate_(rate)
{}

bool StandInSoundOutput::load(const std::string& path, std::string* error)
{
    SoundFile f;
    if (!f.open(path, error)) {
        // Keeps the reader's reason for problem(), or just the path when the caller passed no
        // error string.
        problem_ = error ? *error : path;
        return false;
    }
    length_ = f.seconds();
    return true;
}

bool StandInSoundOutput::start(double fromSeconds)
{
    if (!available_)
        return false;
    from_ = fromSeconds;
    startedAt_ = clock_();
    running_ = true;
    return true;
}

void StandInSoundOutput::stop()
{
    if (running_)
        stoppedAt_ = playedSeconds();
    running_ = false;
}

double StandInSoundOutput::playedSeconds() const
{
    if (!running_)
        return stoppedAt_;
    // From 2 s, 10 clock seconds at rate 1.0005 give 12.005, never past length_.
    return std::min(length_, from_ + (clock_() - startedAt_) * rate_);
}

bool StandInSoundOutput::finished() const
{
    // With no length set, length_ is 0, so this is true at once.
    return playedSeconds() >= length_;
}

} // namespace kalvor::sound
