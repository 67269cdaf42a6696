#pragma once
// The slot commands of a sparse move, found from each servo's transitions
// without computing the filler slots between them.
#include <functional>

#include "motion/move_plan.h"

namespace kalvor {

// Writes mv.slots slot commands at p, the very ones writeEverySlot writes,
// and returns their end. budget counts commands down to the next tick(),
// which may be empty.
unsigned char* writeSparseSlots(const StreamPlan::Move& mv, int baud, unsigned char* p, long long& budget,
                                const std::function<void()>& tick);

} // namespace kalvor
