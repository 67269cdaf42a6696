#pragma once
// The Trajectories window's warnings list: near-identical warnings (several
// servos with the same fault in the same step) read as one line naming the
// servos, so that a slow line at 2400 baud gives a line per step, not one
// per servo and step.
#include <cstddef>
#include <string>
#include <vector>

#include "motion/trajectory.h"

namespace kalvor {

struct WarningLine {
    std::string text;
    // Indexes into Trajectory::warnings(); the first is the worst, the one
    // whose figures the text gives.
    std::vector<std::size_t> members;
};

// One line per step and kind of fault (a position past 255 and one below 0
// are different faults, as are going over and under a limit), in the order
// of the warnings' first members.
std::vector<WarningLine> groupWarnings(const std::vector<TrajectoryWarning>& warnings,
                                       const std::array<std::string, 8>& names);

} // namespace kalvor
