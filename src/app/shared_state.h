#pragma once
// The variables shared by every window. They live as long as the program.
#include <array>
#include <cstdint>
#include <string>

#include "sequence/rows.h"

namespace kalvor {

struct SharedState {
    std::string dataFilePath;
    std::string configFilePath;
    std::string outputStream; // one byte per character
    std::int16_t servosAtColumn = 1;
    bool homingInProgress = false;

    // Per position bar: scaled pointer position minus servo value of the drag.
    std::array<std::int16_t, 9> barDragOffset{};
};

} // namespace kalvor
