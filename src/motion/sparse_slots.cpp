#include "motion/sparse_slots.h"

#include <algorithm>
#include <cstring>

#include "motion/transition_walk.h"

namespace kalvor {

namespace {

// Sixteen filler commands for every position the filler can carry.
struct FillerBlocks {
    static constexpr int kBytes = 48;
    unsigned char block[256][kBytes];
    constexpr FillerBlocks() : block{}
    {
        for (int position = 0; position < 256; ++position)
            for (int i = 0; i < kBytes; i += 3) {
                block[position][i] = 255;
                block[position][i + 1] = 0;
                block[position][i + 2] = static_cast<unsigned char>(position);
            }
    }
};
constexpr FillerBlocks kFillerBlocks;

// count fillers at p, sixteen at a time: runs of fillers are most of a long
// stream. The bytes up to limit belong to the move, which writes them later
// in any case, so the last block may run over.
unsigned char* putFillers(unsigned char* p, long long count, unsigned char position, const unsigned char* limit)
{
    constexpr int kBytes = FillerBlocks::kBytes;
    const unsigned char* const pattern = kFillerBlocks.block[position];
    unsigned char* const end = p + 3 * count;
    for (; end - p >= kBytes; p += kBytes)
        std::memcpy(p, pattern, kBytes);
    if (limit - p >= kBytes) {
        std::memcpy(p, pattern, kBytes);
        return end;
    }
    for (; p < end; p += 3)
        std::memcpy(p, pattern, 3);
    return p;
}

// One servo's transitions in a move, zone after zone, each zone one walk,
// stepped only when the slot loop has taken what it found.
template <int Code> class ServoChanges {
public:
    void start(const StreamPlan::Move& mv, int j, int baud)
    {
        curve_.start(mv, j, baud);
        end_ = {static_cast<int>(mv.slots + 1), 0};
        zone_ = 0;
        walking_ = false;
        walk_.takenAll();
        find();
    }

    // The slot of the next transition not taken; one past the move's slots
    // after the last.
    long long due() const { return next().slot; }

    // The servo's rounded position at slot n (at or past due()): the last
    // transition up to n. Takes every transition up to n.
    int takeUpTo(long long n)
    {
        int value;
        do {
            value = next().value;
            if (++taken_ == walk_.count())
                find();
        } while (next().slot <= n);
        return value;
    }

private:
    const Transition& next() const { return taken_ < walk_.count() ? found_[taken_] : end_; }

    // Steps the walk, and on into the next zones, until it finds a
    // transition or every zone is walked.
    void find()
    {
        taken_ = 0;
        walk_.takenAll();
        while (walk_.count() == 0) {
            if (!walking_) {
                if (zone_ == curve_.zones())
                    return;
                const long long from = zone_ == 0 ? 1 : curve_.zoneEnd(zone_ - 1) + 1;
                const int before = from == 1 ? curve_.first() : curve_.exact(from - 1);
                walk_.start(curve_, from, curve_.zoneEnd(zone_), curve_.zoneDirection(zone_), false, before, found_);
                ++zone_;
            }
            walking_ = walk_.quickStep() || walk_.step();
        }
    }

    ServoCurve<Code> curve_;
    TransitionWalk<Code> walk_;
    Transition found_[TransitionWalk<Code>::kMostPerStep];
    Transition end_{};
    int zone_ = 0;
    int taken_ = 0;
    bool walking_ = false;
};

// The rule of writeEverySlot, met slot by slot only where a transition is
// due. Within a pass the slot number moves on with every command, so a
// servo later in row order is computed for a later slot. Each servo is due
// from the next slot at which its rounded position moves; until the soonest
// of those every pass changes nothing, so those slots are fillers. At a
// slot where some servos are due, the pass takes the first of them from
// where it stands; a due servo whose position is back at what it sent (it
// came back near a rounding edge) is passed over.
template <int Code>
unsigned char* sparseSlots(const StreamPlan::Move& mv, int baud, unsigned char* p, long long& budget,
                           const std::function<void()>& tick)
{
    const int m = mv.m;
    const long long slots = mv.slots;
    const unsigned char* const limit = p + 3 * (slots + m); // the move's bytes, closing commands included

    ServoChanges<Code> changes[kServos];
    int sent[kServos];
    long long due[kServos]; // changes[i].due(), at hand
    for (int i = 0; i < m; ++i) {
        changes[i].start(mv, i, baud);
        sent[i] = mv.first[i];
        due[i] = changes[i].due();
    }
    const auto standing4 = static_cast<unsigned char>(mv.standing4);
    // The tick is due once the move's bytes reach tickAt. It is looked at
    // after fillers only: a move's commands between two runs of fillers are
    // at most the few thousand edges its servos cross.
    const unsigned char* const start = p;
    long long tickAt = 3 * std::max(budget, 1LL);

    int pass = 0; // next servo of the pass; 0 or m: a fresh pass
    for (long long n = 1; n <= slots;) {
        long long soonest = slots + 1;
        for (int k = 0; k < m; ++k)
            soonest = std::min(soonest, due[k]);
        if (soonest > n) {
            // None due: fillers up to the soonest transition. Servo row 4
            // stands where it was last sent (or at its standing position)
            // in every filler. The pass then starts afresh.
            const auto filler = mv.row4Moving ? static_cast<unsigned char>(sent[0]) : standing4;
            p = putFillers(p, soonest - n, filler, limit);
            n = soonest;
            pass = 0;
            if (p - start >= tickAt) {
                tickAt = p - start + 3 * kTickEvery;
                if (tick)
                    tick();
            }
            continue;
        }
        // Some are due: the first from where the pass stands, round to its
        // start.
        int i = pass;
        while (i < m && due[i] > n)
            ++i;
        if (i == m)
            for (i = 0; due[i] > n;)
                ++i;
        const int value = changes[i].takeUpTo(n);
        due[i] = changes[i].due();
        if (value == sent[i])
            continue;
        p[0] = 255;
        p[1] = mv.servo[i];
        p[2] = static_cast<unsigned char>(value);
        p += 3;
        sent[i] = value;
        pass = i + 1;
        ++n;
    }
    budget = (tickAt - (p - start)) / 3;
    return p;
}

} // namespace

unsigned char* writeSparseSlots(const StreamPlan::Move& mv, int baud, unsigned char* p, long long& budget,
                                const std::function<void()>& tick)
{
    switch (mv.code) {
    case 1: return sparseSlots<1>(mv, baud, p, budget, tick);
    case 2: return sparseSlots<2>(mv, baud, p, budget, tick);
    default: return sparseSlots<3>(mv, baud, p, budget, tick);
    }
}

} // namespace kalvor
