/*
 * Rebuilds SSC commands from a byte stream with a three-state machine.
 */
#include "link/ssc_decoder.h"

namespace kalvor {

std::optional<SscCommand> SscDecoder::feed(unsigned char byte)
{
    switch (state_) {
    case State::Sync:
        if (byte == 255)
            state_ = State::Servo;
        return std::nullopt;
    case State::Servo:
        // A 255 here counts as a fresh sync, so 255 255 3 90 yields servo 3 at 90.
        if (byte != 255) {
            servo_ = byte;
            state_ = State::Position;
        }
        return std::nullopt;
    case State::Position: state_ = State::Sync; return SscCommand{servo_, byte};
    }
    return std::nullopt;
}

} // namespace kalvor
