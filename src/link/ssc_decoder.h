#pragma once
// Reading an SSC command stream back: sync 255, servo number, position.
#include <optional>

namespace kalvor {

struct SscCommand {
    int servo = 0;    // as sent, 0..254; the board drives 0..7
    int position = 0; // 0..255
};

class SscDecoder {
public:
    // Takes one byte; gives the command that it completes, if any. A 255 where
    // a servo number is due is taken as a new sync byte; in the position slot
    // every byte is a position, 255 included.
    std::optional<SscCommand> feed(unsigned char byte);
    void reset() { state_ = State::Sync; }

private:
    enum class State { Sync, Servo, Position };
    State state_ = State::Sync;
    int servo_ = 0;
};

} // namespace kalvor
