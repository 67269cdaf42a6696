#pragma once
// The frames of the board's upload protocol. A request is 255, 0xF0, 0x4B,
// type, length, payload, CRC-16 (high byte first) over type, length and
// payload; after a sync our command streams carry only a servo number 0..7
// or another sync, so a request never looks like a command of ours. The
// board answers with the same frame without the leading 255.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kalvor::board {

inline constexpr std::uint8_t kMark1 = 0xF0, kMark2 = 0x4B;
inline constexpr std::size_t kMaxPayload = 36;
inline constexpr std::size_t kDataBlock = 32; // show bytes per data request

enum Request : std::uint8_t {
    kInfo = 'I',
    kBegin = 'B',
    kData = 'D',
    kCommit = 'C',
    kRead = 'R',
    kPlay = 'P',
};
inline constexpr std::uint8_t kBadFrameAnswer = 'x';

// What the board's store answers to begin, data and commit.
enum class StoreStatus : std::uint8_t { Ok, TooLarge, FlashShow, NotStarted, BadChecksum };

struct Frame {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> payload;
};

std::string encodeRequest(std::uint8_t type, const std::vector<std::uint8_t>& payload = {});
// An answer as the board sends it (for tests and simulators).
std::string encodeAnswer(std::uint8_t type, const std::vector<std::uint8_t>& payload);

// Finds answers in the bytes from the board, skipping anything else and
// frames whose checksum is wrong.
class AnswerReader {
public:
    void feed(const char* data, std::size_t size);
    std::optional<Frame> next();

private:
    std::vector<std::uint8_t> buffer_;
};

} // namespace kalvor::board
