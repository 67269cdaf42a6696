#include "support/robot_setup.h"

namespace kalvor::test {

void setLimits(SharedState& vars, std::int16_t lower, std::int16_t upper)
{
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        vars.LimitTable[1][r] = lower;
        vars.LimitTable[2][r] = upper;
    }
}

void setHomes(SharedState& vars, std::int16_t via, std::int16_t home)
{
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        vars.HomeTable[1][r] = via;
        vars.HomeTable[2][r] = home;
    }
}

void setVelocities(SharedState& vars, const std::array<std::int16_t, 5>& velocity)
{
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
        for (int v = 1; v <= 5; ++v)
            vars.VelocityTable[v][r] = velocity[v - 1];
}

} // namespace kalvor::test
