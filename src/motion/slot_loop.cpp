#include "motion/slot_loop.h"

#include <algorithm>
#include <cstring>

#include "motion/servo_changes.h"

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

// count fillers at p, sixteen at a time. The bytes up to limit belong to the
// move, which writes them later in any case, so the last block may run over.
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

// Within a pass the slot number moves on with every command, so a servo
// later in row order is computed for a later slot. Each servo knows the next
// slot at which its rounded position differs from what it last sent; until
// the soonest of those every pass changes nothing, so those slots are
// fillers. At a slot where some servos are due, the pass takes the first of
// them from where it stands; a due servo whose position has not changed
// after all (it came back near a turning point, or its due slot was only a
// bound) is passed over.
template <int Code>
unsigned char* slotLoop(const StreamPlan::Move& mv, int baud, unsigned char* p, long long& budget,
                        const std::function<void()>& tick)
{
    const int m = mv.m;
    const long long slots = mv.slots;
    const unsigned char* const limit = p + 3 * (slots + m); // the move's bytes, closing commands included
    ServoChanges<Code> servo[kServos];
    long long due[kServos]; // each servo's next change, or a slot before it
    std::fill(due, due + kServos, slots + 1);
    for (int i = 0; i < m; ++i) {
        servo[i].start(mv, i, baud);
        due[i] = servo[i].nextChange(1);
    }
    const auto standing4 = static_cast<unsigned char>(mv.standing4);
    // The tick is due once the move's bytes reach tickAt.
    const unsigned char* const start = p;
    long long tickAt = 3 * std::max(budget, 1LL);
    auto tickIfDue = [&] {
        if (p - start >= tickAt) {
            tickAt = p - start + 3 * kTickEvery;
            if (tick)
                tick();
        }
    };

    int pass = 0; // next servo of the pass; 0 or m: a fresh pass
    for (long long n = 1; n <= slots;) {
        long long soonest = due[0];
        for (int k = 1; k < m; ++k)
            soonest = std::min(soonest, due[k]);
        if (soonest > n) {
            // None due: fillers up to the soonest change. Servo row 4 stands
            // where it was last sent (or at its standing position) in every
            // filler.
            const long long run = std::min(soonest, slots + 1) - n;
            const auto filler = mv.row4Moving ? static_cast<unsigned char>(servo[0].sent()) : standing4;
            p = putFillers(p, run, filler, limit);
            n += run;
            pass = 0;
            tickIfDue();
            if (n > slots)
                break;
        }
        // Some servo is due: the first from where the pass stands, round to
        // its start.
        int i = -1;
        for (int k = pass; k < m; ++k)
            if (due[k] <= n) {
                i = k;
                break;
            }
        if (i < 0)
            for (int k = 0;; ++k)
                if (due[k] <= n) {
                    i = k;
                    break;
                }
        const int value = servo[i].valueAt(n);
        if (value == servo[i].sent()) {
            due[i] = servo[i].nextChange(n + 1);
            continue;
        }
        p[0] = 255;
        p[1] = static_cast<unsigned char>(mv.servo[i]);
        p[2] = static_cast<unsigned char>(value);
        p += 3;
        servo[i].send(value);
        // A servo that changes faster than the pass comes round is mostly due
        // by the time it comes back to it: the next slot is a bound low
        // enough, and cheaper than finding its change.
        due[i] = servo[i].changesWithin(m) ? n + 1 : servo[i].nextChange(n + 1);
        pass = i + 1;
        ++n;
        tickIfDue();
    }
    budget = (tickAt - (p - start)) / 3;
    return p;
}

} // namespace

unsigned char* writeSlotCommands(const StreamPlan::Move& mv, int baud, unsigned char* p, long long& budget,
                                 const std::function<void()>& tick)
{
    switch (mv.code) {
    case 1: return slotLoop<1>(mv, baud, p, budget, tick);
    case 2: return slotLoop<2>(mv, baud, p, budget, tick);
    default: return slotLoop<3>(mv, baud, p, budget, tick);
    }
}

} // namespace kalvor
