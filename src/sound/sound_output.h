#pragma once
// Where a sound is heard: the sound card (audio/), or a stand-in whose clock a
// test sets. The sound card's position is the show's master clock, so what
// matters is how far it has played, not when it was told to start.
#include <string>

namespace kalvor::sound {

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Whether a sound can be heard at all (a sound server or device exists).
    virtual bool available() const = 0;
    // Why it is not available, or why the last load or start failed.
    virtual std::string problem() const = 0;
    // The file to play, read as it plays. False with a reason naming the file.
    virtual bool load(const std::string& path, std::string* error) = 0;
    // Plays from a second of the sound; below 0 there is that much silence
    // first. False when nothing will play.
    virtual bool start(double fromSeconds) = 0;
    virtual void stop() = 0;
    // The second of the sound the card has played so far (from the start's
    // second on, silence before the sound included); safe from any thread.
    virtual double playedSeconds() const = 0;
    // The sound has played to its end.
    virtual bool finished() const = 0;
};

} // namespace kalvor::sound
