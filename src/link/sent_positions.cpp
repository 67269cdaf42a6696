/*
 * Decodes outgoing bytes, keeping a byte count and each servo's last position.
 */
#include "link/sent_positions.h"

namespace kalvor {

void SentPositions::feed(std::string_view bytes)
{
    bytes_ += bytes.size();
    // Servo numbers 8 and above are decoded, then dropped.
    for (const char c : bytes)
        if (const auto cmd = decoder_.feed(static_cast<unsigned char>(c)); cmd && cmd->servo < kServos)
            positions_[static_cast<std::size_t>(cmd->servo)] = cmd->position;
}

} // namespace kalvor
