#pragma once
// The same settings on every servo, for tests that need a robot but whose
// point is not one servo's numbers, and the robot's settings as plain lists
// for comparing two robots one kind of setting at a time.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "robot/robot.h"

namespace kalvor::test {

void setLimits(Robot& robot, std::int16_t lower, std::int16_t upper);
// via: the intermediary position of the first homing move (0: not moved).
void setHomes(Robot& robot, std::int16_t via, std::int16_t home);
// Velocity classes 1..5, in that order.
void setVelocities(Robot& robot, const std::array<std::int16_t, 5>& velocity);

// Servo by servo: lower, upper / via, home / the five velocities / caption.
std::vector<std::int16_t> limitsOf(const Robot& robot);
std::vector<std::int16_t> homesOf(const Robot& robot);
std::vector<std::int16_t> velocitiesOf(const Robot& robot);
std::vector<std::string> captionsOf(const Robot& robot);

} // namespace kalvor::test
