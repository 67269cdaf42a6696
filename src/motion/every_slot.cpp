#include "motion/every_slot.h"

#include <string>

#include "motion/motion_law.h"

namespace kalvor {

namespace {

unsigned char* put(unsigned char* p, int servo, int position)
{
    p[0] = 255;
    p[1] = static_cast<unsigned char>(servo);
    p[2] = static_cast<unsigned char>(position);
    return p + 3;
}

// How the slots are shared between the servos. Each slot carries one
// command. The moving servos are visited in row order, in passes; each is
// computed at the slot the pass has reached, and the first whose rounded
// position differs from what it was last sent (its first position before
// that) is sent, taking the slot: the pass goes on with the next servo at
// the next slot. A pass that reaches its last servo having sent starts
// over with the first, at the same slot. A whole pass that changes nothing
// leaves the slot to a filler: servo 0 at servo row 4's position, as last
// sent when it moves, else where it stands.
template <int Code>
unsigned char* everySlot(const StreamPlan::Move& mv, int baud, unsigned char* p, long long& budget,
                         const std::function<void()>& tick)
{
    int sent[kServos];
    for (int j = 0; j < mv.m; ++j)
        sent[j] = mv.first[j];
    int j = 0; // the servo the pass has reached; 0 a fresh pass
    for (long long n = 1; n <= mv.slots; ++n) {
        const SlotTime time = slotTime<Code>(slotCount(n), mv.S, baud);
        int changed = -1, value = 0;
        for (bool fresh = j == 0;; fresh = true, j = 0) {
            for (; j < mv.m && changed < 0; ++j) {
                value = static_cast<int>(roundedByte(positionAt<Code>(time, mv.a0[j], mv.a2[j], mv.a3[j], mv.a4[j])));
                if (value != sent[j])
                    changed = j;
            }
            if (changed >= 0 || fresh)
                break;
        }
        if (changed >= 0) {
            p = put(p, mv.servo[changed], value);
            sent[changed] = value;
        } else {
            p = put(p, 0, mv.row4Moving ? sent[0] : mv.standing4);
            j = 0;
        }
        if (--budget <= 0) {
            budget = kTickEvery;
            if (tick)
                tick();
        }
    }
    return p;
}

} // namespace

unsigned char* writeEverySlot(const StreamPlan::Move& mv, int baud, unsigned char* p, long long& budget,
                              const std::function<void()>& tick)
{
    switch (mv.code) {
    case 1: return everySlot<1>(mv, baud, p, budget, tick);
    case 2: return everySlot<2>(mv, baud, p, budget, tick);
    default: return everySlot<3>(mv, baud, p, budget, tick);
    }
}

unsigned char* writeClosingCommands(const StreamPlan::Move& mv, unsigned char* p)
{
    for (int j = 0; j < mv.m; ++j)
        p = put(p, mv.servo[j], mv.closing[j]);
    return p;
}

std::string referenceStream(const StepNumbers& P, int ply, int baudRate)
{
    const StreamPlan plan(P, ply, baudRate);
    std::string out(plan.bytes(), '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    long long budget = kTickEvery;
    for (std::size_t i = 0; i < plan.moves(); ++i) {
        p = writeEverySlot(plan.move(i), baudRate, p, budget, {});
        p = writeClosingCommands(plan.move(i), p);
    }
    return out;
}

} // namespace kalvor
