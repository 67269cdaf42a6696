#pragma once
// A board on a serial device: raw 8N1 at 2400 or 9600 baud, held exclusive.
#include <string>

#include "board/board_session.h"

namespace kalvor::board {

class PosixBoardPort : public BoardPort {
public:
    PosixBoardPort() = default;
    ~PosixBoardPort() override;
    PosixBoardPort(const PosixBoardPort&) = delete;
    PosixBoardPort& operator=(const PosixBoardPort&) = delete;

    // Opens the device; boards that reset when their port opens need
    // settleMs before they listen. What arrived meanwhile is dropped.
    bool open(const std::string& device, int baud, int settleMs, std::string* error);
    bool write(const std::string& bytes) override;
    int read(char* buffer, std::size_t size, int timeoutMs) override;

private:
    int fd_ = -1;
};

// One line saying what answers on the device: our firmware, its version,
// baud rate and show, or why nothing does.
std::string probeDevice(const std::string& device, int baud, int settleMs);

} // namespace kalvor::board
