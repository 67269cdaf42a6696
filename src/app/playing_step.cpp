/*
 * Maps the running count of bytes handed to the line to the grid column of the move that holds the
 * last of those bytes.
 */
#include "app/playing_step.h"

#include <algorithm>

#include "motion/stream_generator.h"

namespace kalvor {

void PlayingStep::start(const StreamPlan& plan, int firstCol, std::uint64_t handedBefore)
{
    offsets_.clear();
    cols_.clear();
    start_ = handedBefore;
    for (std::size_t m = 0; m < plan.moves(); ++m) {
        offsets_.push_back(plan.offsetOf(m));
        cols_.push_back(firstCol + plan.startColumn(m) - 1);
    }
}

int PlayingStep::at(std::uint64_t handed) const
{
    if (cols_.empty())
        return 0;
    // The byte last handed over; before the first one, the first move.
    const std::uint64_t byte = handed > start_ ? handed - start_ - 1 : 0;
    // With offsets 0, 30 and 75 and handed 31 past start_, byte is 30; upper_bound stops at 75, so
    // the byte belongs to move 1.
    const auto it = std::upper_bound(offsets_.begin(), offsets_.end(), byte);
    const std::size_t m = it == offsets_.begin() ? 0 : static_cast<std::size_t>(it - offsets_.begin()) - 1;
    return cols_[m];
}

} // namespace kalvor
