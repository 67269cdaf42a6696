#pragma once
// The slot loop computed slot by slot, for moves in which servo commands
// fill most slots, so that there is little to pass over.
#include <functional>

#include "motion/move_plan.h"

namespace kalvor {

// As writeSlotCommands, for any move; fastest where changes are dense.
unsigned char* writeDenseSlotCommands(const StreamPlan::Move& mv, int baud, unsigned char* p, long long& budget,
                                      const std::function<void()>& tick);

} // namespace kalvor
