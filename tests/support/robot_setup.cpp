/*
 * Writes one set of values to every servo of a Robot, and flattens a Robot's settings into lists
 * in servo order so that two robots can be compared one kind of setting at a time with plain
 * vector equality.
 */
#include "support/robot_setup.h"

namespace kalvor::test {

void setLimits(Robot& robot, std::int16_t lower, std::int16_t upper)
{
    for (ServoSettings& servo : robot.servos) {
        servo.lower = lower;
        servo.upper = upper;
    }
}

void setHomes(Robot& robot, std::int16_t via, std::int16_t home)
{
    for (ServoSettings& servo : robot.servos) {
        servo.via = via;
        servo.home = home;
    }
}

void setVelocities(Robot& robot, const std::array<std::int16_t, 5>& velocity)
{
    for (ServoSettings& servo : robot.servos)
        servo.velocity = velocity;
}

std::vector<std::int16_t> limitsOf(const Robot& robot)
{
    std::vector<std::int16_t> out;
    for (const ServoSettings& servo : robot.servos)
        out.insert(out.end(), {servo.lower, servo.upper});
    return out;
}

std::vector<std::int16_t> homesOf(const Robot& robot)
{
    std::vector<std::int16_t> out;
    for (const ServoSettings& servo : robot.servos)
        out.insert(out.end(), {servo.via, servo.home});
    return out;
}

std::vector<std::int16_t> velocitiesOf(const Robot& robot)
{
    std::vector<std::int16_t> out;
    // Each servo adds its five velocities in class order, so servo k's class j sits at 5k + j.
    for (const ServoSettings& servo : robot.servos)
        out.insert(out.end(), servo.velocity.begin(), servo.velocity.end());
    return out;
}

std::vector<std::string> captionsOf(const Robot& robot)
{
    std::vector<std::string> out;
    for (const ServoSettings& servo : robot.servos)
        out.push_back(servo.caption);
    return out;
}

} // namespace kalvor::test
