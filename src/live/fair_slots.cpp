/*
 * Chooses one command per line slot, tracking each servo's last sent byte and how many slots it
 * has waited with a difference.
 */
#include "live/fair_slots.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kalvor {

void FairSlots::setSent(const std::array<int, 8>& sent)
{
    sent_ = sent;
    waited_.fill(0);
}

int FairSlots::target(int servo, double wanted) const
{
    const ServoSettings& s = robot_.servo(servo);
    const int lo = std::clamp<int>(std::min(s.lower, s.upper), 0, 255);
    const int hi = std::clamp<int>(std::max(s.lower, s.upper), 0, 255);
    // A non-finite wish keeps the last sent byte; 130.6 with limits 10..120 rounds to 131, then
    // clamps to 120.
    const double r = std::isfinite(wanted) ? std::nearbyint(wanted) : sent_[static_cast<std::size_t>(servo)];
    return static_cast<int>(std::clamp(r, static_cast<double>(lo), static_cast<double>(hi)));
}

std::optional<ServoCommand> FairSlots::next(const std::array<std::optional<double>, 8>& wanted)
{
    int best = -1, bestGap = 0, overdue = -1;
    std::array<int, 8> to{};
    for (int i = 0; i < 8; ++i) {
        const auto u = static_cast<std::size_t>(i);
        if (!wanted[u]) {
            waited_[u] = 0;
            continue;
        }
        to[u] = target(i, *wanted[u]);
        const int gap = std::abs(to[u] - sent_[u]);
        if (gap == 0) {
            waited_[u] = 0;
            continue;
        }
        // Strict greater-than keeps the lowest-numbered servo on ties.
        if (gap > bestGap) {
            best = i;
            bestGap = gap;
        }
        // Overdue servos outrank the furthest one; the longest wait wins, with ties going to the
        // lower number.
        if (waited_[u] >= kOverdue && (overdue < 0 || waited_[u] > waited_[static_cast<std::size_t>(overdue)]))
            overdue = i;
    }
    if (best < 0)
        return std::nullopt;
    const int pick = overdue >= 0 ? overdue : best;
    // Each servo still off target counts this slot, then the pick's count resets.
    for (std::size_t i = 0; i < 8; ++i)
        if (wanted[i] && to[i] != sent_[i])
            ++waited_[i];
    const auto p = static_cast<std::size_t>(pick);
    waited_[p] = 0;
    sent_[p] = to[p];
    return ServoCommand{pick, to[p]};
}

} // namespace kalvor
