#pragma once
// The same settings on every servo row (4..11), for tests that need a robot
// but whose point is not one servo's numbers. Each sets only its own table.
#include <array>
#include <cstdint>

#include "sequence/shared_state.h"

namespace kalvor::test {

void setLimits(SharedState& vars, std::int16_t lower, std::int16_t upper);
// via: the intermediary position of the first homing move (0: not moved).
void setHomes(SharedState& vars, std::int16_t via, std::int16_t home);
// Velocity classes 1..5, in that order.
void setVelocities(SharedState& vars, const std::array<std::int16_t, 5>& velocity);

} // namespace kalvor::test
