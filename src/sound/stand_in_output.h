#pragma once
// A sound output that plays nothing: its position follows a clock the caller
// gives, running at a rate the caller sets (1.0005 is a sound card 500 ppm
// fast). For tests, benchmarks and Tap Step Times without a sound card.
#include <functional>
#include <string>

#include "sound/sound_output.h"

namespace kalvor::sound {

class StandInSoundOutput : public SoundOutput {
public:
    // `clock` gives seconds of the reference clock (the line's).
    explicit StandInSoundOutput(std::function<double()> clock, double rate = 1.0);

    void setRate(double rate) { rate_ = rate; }
    void setAvailable(bool available) { available_ = available; }
    // The sound's length, without a file.
    void setLength(double seconds) { length_ = seconds; }

    bool available() const override { return available_; }
    std::string problem() const override { return available_ ? problem_ : "no audio output (stand-in)"; }
    bool load(const std::string& path, std::string* error) override;
    bool start(double fromSeconds) override;
    void stop() override;
    double playedSeconds() const override;
    bool finished() const override;

private:
    std::function<double()> clock_;
    double rate_ = 1.0;
    bool available_ = true;
    bool running_ = false;
    double length_ = 0;
    double from_ = 0;
    double startedAt_ = 0;
    double stoppedAt_ = 0;
    std::string problem_;
};

} // namespace kalvor::sound
