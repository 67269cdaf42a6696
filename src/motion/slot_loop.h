#pragma once
// The slot loop of a move: one command per command slot of the line.
#include <functional>

#include "motion/move_plan.h"

namespace kalvor {

// Long moves let the window repaint this often (in commands).
constexpr long long kTickEvery = 1 << 18;

// Writes the move's mv.slots slot commands at p and returns their end. Each
// slot carries the next servo of the pass whose rounded position changed, or
// a filler when a whole pass changed nothing. budget counts commands down to
// the next tick(), which may be empty.
unsigned char* writeSlotCommands(const StreamPlan::Move& mv, int baud, unsigned char* p, long long& budget,
                                 const std::function<void()>& tick);

} // namespace kalvor
