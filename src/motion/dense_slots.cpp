#include "motion/dense_slots.h"

#include "motion/servo_curve.h"
#include "motion/slot_loop.h"

namespace kalvor {

namespace {

// Two doubles side by side; a fresh pass works on four of these. Each lane
// does the very operations of the one-servo formula, in the same order, so
// both give the same bits.
using Pair = double __attribute__((vector_size(16)));
constexpr int kPairs = kServos / 2;

inline Pair roundedBytes(Pair x)
{
    const Pair zero = {0.0, 0.0};
    const Pair top = {255.0, 255.0};
    const Pair shift = {4503599627370496.0, 4503599627370496.0};
    x = x > zero ? x : zero;
    x = x < top ? x : top;
    return (x + shift) - shift;
}

// One command per slot: the next servo in the pass whose rounded position
// changed, or a filler when a whole pass changed nothing. A pass that starts
// afresh is computed for all eight lanes at once (unused lanes hold a flat
// curve at 0, which never changes); after a command the pass goes on servo
// by servo at the following slots.
template <int Code>
unsigned char* denseLoop(const StreamPlan::Move& mv, int baud, unsigned char* p, long long& budget,
                         const std::function<void()>& tick)
{
    const int m = mv.m;
    Pair last[kPairs]{}, a0[kPairs]{}, a2[kPairs]{}, a3[kPairs]{}, a4[kPairs]{};
    for (int j = 0; j < m; ++j) {
        last[j >> 1][j & 1] = mv.first[j];
        a0[j >> 1][j & 1] = mv.a0[j];
        a2[j >> 1][j & 1] = mv.a2[j];
        a3[j >> 1][j & 1] = mv.a3[j];
        a4[j >> 1][j & 1] = mv.a4[j];
    }
    const double S = mv.S;
    const unsigned char standing4 = static_cast<unsigned char>(mv.standing4);

    auto position = [&](int j, double b1, double b2, double b3) {
        const int q = j >> 1, l = j & 1;
        double x;
        if constexpr (Code == 1)
            x = a0[q][l] + a2[q][l] * b1;
        else if constexpr (Code == 2)
            x = a0[q][l] + a2[q][l] * b1 + a3[q][l] * b2;
        else
            x = a0[q][l] + a2[q][l] * b1 + a3[q][l] * b2 + a4[q][l] * b3;
        return roundedByte(x);
    };
    auto put = [&](int servo, double pos) {
        p[0] = 255;
        p[1] = static_cast<unsigned char>(servo);
        p[2] = static_cast<unsigned char>(pos);
        p += 3;
    };

    int j = 0; // next servo of the pass; 0 starts a fresh pass
    for (long long n = 1; n <= mv.slots; ++n) {
        // The slot number is a single-precision count; below 2^24 it is exact.
        const double nd = static_cast<double>(static_cast<float>(n));
        double b1 = 0, b2 = 0, b3 = 0;
        if constexpr (Code == 1) {
            b1 = nd / S;
        } else if constexpr (Code == 2) {
            b1 = nd * nd;
            b2 = b1 * nd;
        } else {
            const double t = toSingle(30.0 * nd / baud);
            b1 = t * t;  // exact
            b2 = b1 * t; // one rounding
            b3 = b1 * b1;
        }

        if (j == m)
            j = 0; // the last pass ended with a command: a new pass
        bool sent = false;
        if (j != 0) {
            for (; j < m; ++j) {
                const double cur = position(j, b1, b2, b3);
                if (cur != last[j >> 1][j & 1]) {
                    put(mv.servo[j], cur);
                    last[j >> 1][j & 1] = cur;
                    ++j;
                    sent = true;
                    break;
                }
            }
            // Otherwise the rest of the pass changed nothing; the pass did
            // send, so a new pass starts at this slot.
            if (!sent)
                j = 0;
        }
        if (!sent) {
            const Pair B1 = {b1, b1}, B2 = {b2, b2}, B3 = {b3, b3};
            Pair cur[kPairs];
            Pair changed = {0, 0};
            for (int q = 0; q < kPairs; ++q) {
                Pair x;
                if constexpr (Code == 1)
                    x = a0[q] + a2[q] * B1;
                else if constexpr (Code == 2)
                    x = a0[q] + a2[q] * B1 + a3[q] * B2;
                else
                    x = a0[q] + a2[q] * B1 + a3[q] * B2 + a4[q] * B3;
                cur[q] = roundedBytes(x);
                changed = cur[q] != last[q] ? Pair{1, 1} : changed;
            }
            if (changed[0] == 0 && changed[1] == 0) {
                // A filler: servo row 4 where it was last sent, or standing.
                const unsigned char filler = mv.row4Moving ? static_cast<unsigned char>(last[0][0]) : standing4;
                p[0] = 255;
                p[1] = 0;
                p[2] = filler;
                p += 3;
            } else {
                int first = 0;
                while (cur[first >> 1][first & 1] == last[first >> 1][first & 1])
                    ++first;
                put(mv.servo[first], cur[first >> 1][first & 1]);
                last[first >> 1][first & 1] = cur[first >> 1][first & 1];
                j = first + 1;
            }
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

unsigned char* writeDenseSlotCommands(const StreamPlan::Move& mv, int baud, unsigned char* p, long long& budget,
                                      const std::function<void()>& tick)
{
    switch (mv.code) {
    case 1: return denseLoop<1>(mv, baud, p, budget, tick);
    case 2: return denseLoop<2>(mv, baud, p, budget, tick);
    default: return denseLoop<3>(mv, baud, p, budget, tick);
    }
}

} // namespace kalvor
