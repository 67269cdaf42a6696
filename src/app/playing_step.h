#pragma once
// The step a stream being played has reached: where each of its moves begins
// in the stream and at which grid column, against the running count of bytes
// handed to the line.
#include <cstdint>
#include <vector>

namespace kalvor {

class StreamPlan;

class PlayingStep {
public:
    // A stream of `plan` starts now; firstCol is the grid column of its
    // block's first column, handedBefore the count before its first byte.
    void start(const StreamPlan& plan, int firstCol, std::uint64_t handedBefore);
    void stop() { cols_.clear(); }
    // The grid column whose move holds the last byte handed over (the count
    // is now `handed`); 0 when no stream plays.
    int at(std::uint64_t handed) const;

private:
    std::vector<std::uint64_t> offsets_;
    std::vector<int> cols_;
    std::uint64_t start_ = 0;
};

} // namespace kalvor
