#pragma once
// The motion law: how long a move lasts in slots, which servos move, their
// curves' coefficients, and a moving servo's position at a slot, in the
// very single- and double-precision operations, in the very order, that
// robots and stored streams depend on. Every other part of the generator
// and the trajectory drawings computes positions through these.
#include "motion/move_plan.h"
#include "sequence/numbers.h"

namespace kalvor {

// Fills mv (as constructed) with what the move's length depends on, and
// throws every fault a move can have: its code, slot count, moving servos
// with their first and closing positions.
void planMove(const StepNumbers& P, int k, int code, int ply, int baud, StreamPlan::Move& mv);

// The coefficients of a planned move's curves, from the columns it starts
// at (k): never fails.
void shapeMove(const StepNumbers& P, int k, StreamPlan::Move& mv);

// The powers of a slot's time that the curves take, the same for every
// servo of the move. n is the slot number as a single-precision count
// (n = 1 the end of the move's first slot); any real number for drawings.
struct SlotTime {
    double b1 = 0, b2 = 0, b3 = 0;
};

template <int Code> SlotTime slotTime(double n, double S, int baud)
{
    if constexpr (Code == 1) {
        return {n / S, 0, 0}; // the fraction of the move
    } else if constexpr (Code == 2) {
        const double b1 = n * n;
        return {b1, b1 * n, 0}; // slots squared, cubed
    } else {
        const double t = toSingle(30.0 * n / baud); // seconds, as a single
        const double b1 = t * t;                    // exact
        return {b1, b1 * t, b1 * b1};               // one rounding each
    }
}

// A servo's position at that slot, before rounding: a0 the start, a2 the
// travel (code 1) or the polynomial's coefficients (codes 2 and 3).
template <int Code> double positionAt(const SlotTime& s, double a0, double a2, double a3, double a4)
{
    if constexpr (Code == 1)
        return a0 + a2 * s.b1;
    else if constexpr (Code == 2)
        return a0 + a2 * s.b1 + a3 * s.b2;
    else
        return a0 + a2 * s.b1 + a3 * s.b2 + a4 * s.b3;
}

// Servo j of mv at slot n, before rounding.
template <int Code> double positionAt(const StreamPlan::Move& mv, int j, double n, int baud)
{
    return positionAt<Code>(slotTime<Code>(n, mv.S, baud), mv.a0[j], mv.a2[j], mv.a3[j], mv.a4[j]);
}

// A computed position as the byte that goes on the line, still as a double:
// nearest, halves to the even neighbour (never half away: stored streams
// depend on it), anything outside 0..255 held at the nearer end, NaN at 0.
// Within 0..255, adding and taking away 2^52 rounds exactly so in the
// default rounding mode, without a library call.
inline double roundedByte(double x)
{
    constexpr double kShift = 4503599627370496.0; // 2^52
    x = x > 0.0 ? x : 0.0;
    x = x < 255.0 ? x : 255.0;
    return (x + kShift) - kShift;
}

// The slot number as the law counts it: a single-precision count, exact
// below 2^24, which no move reaches.
inline double slotCount(long long n)
{
    return static_cast<float>(n);
}

} // namespace kalvor
