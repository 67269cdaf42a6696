#pragma once
// The stream as it is defined: each slot of a move computed in turn.
#include <functional>

#include "motion/move_plan.h"

namespace kalvor {

// Writes mv.slots slot commands at p and returns their end. budget counts
// commands down to the next tick(), which may be empty.
unsigned char* writeEverySlot(const StreamPlan::Move& mv, int baud, unsigned char* p, long long& budget,
                              const std::function<void()>& tick);

// The move's closing commands: each moving servo, in row order, at its
// position in the move's last column.
unsigned char* writeClosingCommands(const StreamPlan::Move& mv, unsigned char* p);

} // namespace kalvor
