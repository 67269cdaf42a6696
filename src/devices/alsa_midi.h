#pragma once
// MIDI controllers through the ALSA sequencer: control changes and notes
// from every port that offers them, including ports that appear while the
// program runs. Without a sequencer (no /dev/snd/seq) the source stays
// silent and says why.
#include <string>
#include <vector>

#include "live/live_input.h"

struct _snd_seq;

namespace kalvor {

class AlsaMidi : public LiveInput {
public:
    AlsaMidi();
    ~AlsaMidi() override;
    AlsaMidi(const AlsaMidi&) = delete;
    AlsaMidi& operator=(const AlsaMidi&) = delete;

    bool started() const { return seq_ != nullptr; }
    // Why the sequencer could not be opened, when it could not.
    const std::string& failure() const { return failure_; }
    // This program's sequencer address, for a sender to reach it directly.
    int client() const { return client_; }
    int port() const { return port_; }

    void poll(std::vector<LiveEvent>& out) override;
    std::string describe() const override;

private:
    void listenTo(int client, int port);
    void listenToAll();

    _snd_seq* seq_ = nullptr;
    int client_ = -1;
    int port_ = -1;
    int sources_ = 0;
    std::string failure_;
};

} // namespace kalvor
