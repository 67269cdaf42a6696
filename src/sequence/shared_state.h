#pragma once
// The settings tables and the variables shared by every window. They live as
// long as the program; the tables are used only at servo rows 4..11.
#include <array>
#include <cstdint>
#include <string>

namespace kalvor {

constexpr int kFirstServoRow = 4;
constexpr int kLastServoRow = 11;
constexpr int kGridRows = 12;
// The most steps a sequence holds: the width of the parse buffer, and the
// limit of data files.
inline constexpr int kMaxSteps = 500;

struct SharedState {
    // (1, r) lower and (2, r) upper limit of servo row r.
    std::array<std::array<std::int16_t, 12>, 3> LimitTable{};
    // (1, r) intermediary position (0: not moved in the first homing move),
    // (2, r) home position.
    std::array<std::array<std::int16_t, 12>, 3> HomeTable{};
    // (v, r) velocity in class v = 1..5, hundredths of a second per 60 degrees.
    std::array<std::array<std::int16_t, 12>, 6> VelocityTable{};
    // (1, r) caption of servo row r.
    std::array<std::array<std::string, 12>, 2> CaptionTable{};

    std::string DataFileName;
    std::string ConfigFileName;
    std::int16_t BaudRate = 9600;
    std::int16_t CommPortNumber = 0;
    std::string OutputStream; // one byte per character
    std::int16_t ServoColumn = 1;
    bool HomingInProgress = false;

    // Scratch for a selection text while column operations move cells about.
    std::string cliptext;
    // Per position bar: scaled pointer position minus servo value of the drag.
    std::array<std::int16_t, 9> DragOffset{};
};

} // namespace kalvor
