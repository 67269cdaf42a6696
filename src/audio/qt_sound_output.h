#pragma once
// The sound card as a SoundOutput: a QAudioSink in push mode on a thread of
// its own, fed from the file as it plays (never the whole file in memory).
// The sink's thread publishes the played position with the moment it read
// it, so playedSeconds() is safe and cheap from any thread, and between two
// readings it goes on with the steady clock.
#include <memory>
#include <string>

#include "sound/sound_output.h"

class QThread;

namespace kalvor::audio {

class QtSoundOutput : public sound::SoundOutput {
public:
    // Needs a QCoreApplication (or a Gui one) to exist.
    QtSoundOutput();
    ~QtSoundOutput() override;
    QtSoundOutput(const QtSoundOutput&) = delete;
    QtSoundOutput& operator=(const QtSoundOutput&) = delete;

    bool available() const override;
    std::string problem() const override;
    bool load(const std::string& path, std::string* error) override;
    bool start(double fromSeconds) override;
    void stop() override;
    double playedSeconds() const override;
    bool finished() const override;

    class Worker;

private:
    std::unique_ptr<QThread> thread_;
    Worker* worker_ = nullptr; // lives on thread_
};

} // namespace kalvor::audio
