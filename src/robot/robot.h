#pragma once
// The robot's configuration as one value: for each of the eight servos its
// limits, home positions, velocities and caption; the line's rate and port.
#include <array>
#include <cstdint>
#include <string>

#include "sequence/rows.h"

namespace kalvor {

struct ServoSettings {
    std::int16_t lower = 0; // lowest position the servo may be sent
    std::int16_t upper = 0; // highest
    // Where the first homing move takes it before home (0: not moved then).
    std::int16_t via = 0;
    std::int16_t home = 0;
    // Velocity class v = 1..5 at [v - 1], in hundredths of a second per 60
    // degrees (see servo_units.h).
    std::array<std::int16_t, 5> velocity{};
    std::string caption;

    bool operator==(const ServoSettings&) const = default;
};

struct Robot {
    std::array<ServoSettings, 8> servos{};
    std::int16_t baudRate = 9600;
    std::int16_t commPort = 0;

    // Servo i = 0..7.
    ServoSettings& servo(int i) { return servos[static_cast<std::size_t>(i)]; }
    const ServoSettings& servo(int i) const { return servos[static_cast<std::size_t>(i)]; }
    // The servo of grid row 4..11, for code that walks the grid's rows.
    ServoSettings& atRow(int gridRow) { return servo(gridRow - kFirstServoRow); }
    const ServoSettings& atRow(int gridRow) const { return servo(gridRow - kFirstServoRow); }

    bool operator==(const Robot&) const = default;
};

} // namespace kalvor
