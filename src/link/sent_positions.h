#pragma once
// The position each servo was last handed to the line with. After a stop the
// servos stand there, whatever the grid says, so the next move starts from it.
#include <array>
#include <cstdint>
#include <string_view>

#include "link/ssc_decoder.h"

namespace kalvor {

class SentPositions {
public:
    static constexpr int kServos = 8;
    static constexpr int kUnknown = -1;

    // Reads bytes as they are handed to the line.
    void feed(std::string_view bytes);
    // 0..255, or kUnknown when the servo was never sent a command.
    int at(int servo) const
    {
        return servo >= 0 && servo < kServos ? positions_[static_cast<std::size_t>(servo)] : kUnknown;
    }
    // Bytes read so far, a running count.
    std::uint64_t bytes() const { return bytes_; }

private:
    SscDecoder decoder_;
    std::array<int, kServos> positions_{kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown};
    std::uint64_t bytes_ = 0;
};

} // namespace kalvor
