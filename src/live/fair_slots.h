#pragma once
// Sharing the line between live controls: the line carries one command per
// slot, so when several servos are wanted elsewhere at once, each slot goes
// to the servo whose wanted position is furthest from what was last sent
// to it. Furthest-first alone could leave a servo a unit behind for as long
// as others keep moving; a servo that has waited kOverdue slots with a
// difference goes first (the longest waiting first), so every servo hears
// within kOverdue + 8 slots of its control moving.
#include <array>
#include <optional>

#include "robot/robot.h"

namespace kalvor {

struct ServoCommand {
    int servo = 0;    // 0..7
    int position = 0; // 0..255, inside the servo's limits
};

class FairSlots {
public:
    static constexpr int kOverdue = 8;

    explicit FairSlots(const Robot& robot) : robot_(robot) {}

    // Where each servo stands, as last sent (by anyone: a play, a column
    // move). Clears the waiting.
    void setSent(const std::array<int, 8>& sent);
    const std::array<int, 8>& sent() const { return sent_; }

    // The command for the next slot, or nothing when every servo stands where
    // it is wanted. A servo without a wanted position is left alone. The
    // command is taken as sent.
    std::optional<ServoCommand> next(const std::array<std::optional<double>, 8>& wanted);

    // A wanted position as the byte to send: nearest, inside the limits.
    int target(int servo, double wanted) const;

private:
    Robot robot_;
    std::array<int, 8> sent_{127, 127, 127, 127, 127, 127, 127, 127};
    std::array<int, 8> waited_{};
};

} // namespace kalvor
