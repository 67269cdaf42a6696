#pragma once
// A serial line that counts the bytes of a playback on their way to the line
// it wraps, so a program without a window can show how far a send has come.
#include <cstddef>
#include <functional>

#include "link/serial_line.h"

namespace kalvor {

struct EditorState;

class PlaybackProgressLine : public SerialLine {
public:
    // Called when the whole percent changes and once more at the last byte.
    using Report = std::function<void(std::size_t sent, std::size_t total, int percent)>;

    PlaybackProgressLine(SerialLine& inner, const EditorState& s, Report report);

    bool open(int port, const std::string& settings, int size, std::string* error) override
    {
        return inner_.open(port, settings, size, error);
    }
    void close() override { inner_.close(); }
    bool isOpen() const override { return inner_.isOpen(); }
    bool setSettings(const std::string& settings) override { return inner_.setSettings(settings); }
    std::string currentSettings() const override { return inner_.currentSettings(); }
    int currentOutBufferSize() const override { return inner_.currentOutBufferSize(); }
    int bytesWaiting() override { return inner_.bytesWaiting(); }
    bool drain() override { return inner_.drain(); }
    double settleSeconds() override { return inner_.settleSeconds(); }
    bool write(std::string_view bytes) override;

private:
    SerialLine& inner_;
    const EditorState& s_;
    Report report_;
    std::size_t sent_ = 0;
    int shown_ = -1;
};

} // namespace kalvor
