#pragma once
// A serial line that keeps count of how much of the stream being played has
// actually gone out, so a playhead can follow the line rather than a clock.
#include <functional>

#include "link/serial_line.h"

namespace kalvor {

class PlayedLine : public SerialLine {
public:
    // playing() tells whether the bytes written now belong to a playback.
    PlayedLine(SerialLine& inner, std::function<bool()> playing);

    bool open(int commPort, const std::string& settings, int outBufferSize, std::string* error = nullptr) override;
    void close() override { inner_.close(); }
    bool isOpen() const override { return inner_.isOpen(); }
    bool setSettings(const std::string& settings) override { return inner_.setSettings(settings); }
    bool write(std::string_view bytes) override;
    int bytesWaiting() override { return inner_.bytesWaiting(); }
    bool drain() override { return inner_.drain(); }
    double settleSeconds() override { return inner_.settleSeconds(); }
    std::string currentSettings() const override { return inner_.currentSettings(); }
    int currentOutBufferSize() const override { return inner_.currentOutBufferSize(); }

    // Bytes of the current (or last) playback that have left the line.
    long long playedBytes();

private:
    SerialLine& inner_;
    std::function<bool()> playing_;
    bool wasPlaying_ = false;
    long long written_ = 0;
};

} // namespace kalvor
