#pragma once
// One move of a sequence as the line carries it: the generator's stream for
// the move, decoded into the positions the controller holds, kept as compact
// min/max envelopes. A move depends only on its own columns and the baud
// rate, so its trace is computed once and shared by every place the same
// move appears.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "motion/stream_generator.h"

namespace kalvor {

class StepNumbers;

inline constexpr int kServoCount = 8;

// Everything the generator reads for one move.
struct MoveKey {
    int code = 0;
    int baud = 0;
    std::array<std::int16_t, 2> dT{};                           // dT of the first (and middle) column
    std::array<std::array<std::int16_t, kServoCount>, 3> pos{}; // the move's columns
    bool operator==(const MoveKey&) const = default;
};
struct MoveKeyHash {
    std::size_t operator()(const MoveKey& k) const;
};

// The key of the move that starts at block column k of P.
MoveKey moveKey(const StepNumbers& P, int k, int baud);
// The move's columns as a block of their own, and the generator's stream of
// that block: exactly the move's part of the whole sequence's stream.
void moveBlock(const MoveKey& key, StepNumbers& out);
std::string moveStream(const MoveKey& key);

// Position ranges of the eight servos over one time bucket. A servo with
// low > high had no known position in the bucket: it held what it held when
// the move began (see MoveTrace::firstCommand).
struct EnvelopeLevel {
    long long bucketSlots = 0;
    std::vector<std::uint8_t> lowHigh; // [bucket * 16 + 2 * servo] low, then high
    std::size_t buckets() const { return lowHigh.size() / 16; }
};

inline constexpr int kFinestBucket = 64; // slots
inline constexpr int kLevelFactor = 4;

struct MoveTrace {
    MoveKey key;
    MoveCurve curve;
    long long commands = 0;
    // Index of the first command to each servo, -1 for none; until then the
    // servo holds what it held before the move.
    std::array<long long, kServoCount> firstCommand{};
    // The position after the servo's last command in the move, -1 for none.
    std::array<int, kServoCount> lastValue{};
    std::vector<EnvelopeLevel> levels; // bucket sizes kFinestBucket * 4^level
    // Per moving servo j: the most its held position strays from the ideal
    // curve, sampled after every command, and the slot number where.
    std::array<double, kServoCount> worstLag{};
    std::array<double, kServoCount> worstLagAt{};
    std::size_t bytes() const;
};

// Generates and decodes the move; throws StreamError as generation would.
std::shared_ptr<const MoveTrace> traceMove(const MoveKey& key);

} // namespace kalvor
