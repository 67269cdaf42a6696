#pragma once
// A take: what the line carried while the user performed, the eight
// positions after every slot, and its reduction to grid steps whose
// generated stream plays it back.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kalvor {

using SlotPositions = std::array<std::uint8_t, 8>;

struct Take {
    int baudRate = 9600;
    SlotPositions start{};            // where the servos stood when the take began
    std::vector<SlotPositions> samples; // after slot 1, 2, ...

    // After slot i (0 = the start); past the end the servos hold.
    const SlotPositions& at(std::size_t i) const
    {
        if (i == 0 || samples.empty())
            return start;
        return samples[std::min(i, samples.size()) - 1];
    }
};

// One grid column: the move leaving it (code 1 or 2 and its step time in
// 1/100 s) and the servo positions.
struct TakeStep {
    int code = 1;
    int dT = 0;
    SlotPositions positions{};

    bool operator==(const TakeStep&) const = default;
};

struct ReduceOptions {
    int tolerance = 2;  // units any slot may stray from the take
    int maxSteps = 500; // columns the sequence has room for
};

struct TakeReduction {
    // The columns: the first stands at the take's start, the last at its
    // end; the last one's move is the caller's to fill in.
    std::vector<TakeStep> steps;
    int worstError = 0;      // largest distance from the take at any slot
    long long worstSlot = 0; // where (1 = the first slot)
    bool withinTolerance = true;
    bool fits() const { return static_cast<int>(steps.size()) <= maxSteps; }
    int maxSteps = 500;
};

// The fewest columns the search finds whose stream, generated as the
// grid would play it at the take's baud rate, stays within the tolerance
// of the take at every slot. Each move ends where the take stood after the
// move's last slot; a move's length is tried growing, then narrowed down
// once it fails, for a straight line and for an eased curve, and the one
// reaching further is kept. When even the shortest move misses the take
// (several servos jumping in the same few slots, which the generator
// spreads over one slot more than the live line does), the shortest is
// kept and withinTolerance says so. More columns than maxSteps are still
// all given, so that the caller can say how many it needs.
TakeReduction reduceTake(const Take& take, const ReduceOptions& options = {});

// The positions after every slot of the stream that the steps generate
// (the first column where the servos start; moves from the first to the
// last column), as the real generator produces it.
std::vector<SlotPositions> playedSlots(const std::vector<TakeStep>& steps, int baudRate);

// One move from where the take stood after slot `from`, with the code and
// step time, to where it stands when the move's stream ends: the slot it
// ends at, when it stays within the tolerance on the way and does not end
// more than a few slots past the take's end. Nothing otherwise.
std::optional<std::size_t> moveFits(const Take& take, std::size_t from, int code, int dT, int tolerance);

} // namespace kalvor
