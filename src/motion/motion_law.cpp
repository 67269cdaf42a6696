#include "motion/motion_law.h"

#include <cmath>
#include <cstdlib>

#include "sequence/rows.h"
#include "sequence/step_numbers.h"

namespace kalvor {

namespace {

inline int clampByte(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

} // namespace

void planMove(const StepNumbers& P, int k, int code, int ply, int baud, StreamPlan::Move& mv)
{
    mv.code = code;
    const int end = code == 3 ? k + 2 : k + 1;
    if (end > ply)
        throw StreamError(StreamError::Kind::NoEndStep, k, "3-point move without its end step");

    // Slot count: the step time (both for code 3, rounded to whole slots)
    // over the time one command takes on the line, kept as a single.
    if (code == 3) {
        const int sum = P(k, kDtRow) + P(k + 1, kDtRow);
        if (sum > 32767)
            throw StreamError(StreamError::Kind::MoveTooLong, k, "3-point move too long");
        const double slots = std::nearbyint(sum / 100.0 * baud / 30.0);
        if (slots < -32768.0 || slots > 32767.0)
            throw StreamError(StreamError::Kind::MoveTooLong, k, "3-point move too long");
        mv.S = toSingle(slots);
    } else {
        mv.S = toSingle(P(k, kDtRow) / 100.0 * baud / 30.0);
        if (code == 1 && mv.S == 0)
            mv.S = 1;
    }

    // A servo moves when any of the move's columns differs from its first.
    for (int r = 4; r <= 11; ++r) {
        const int p0 = P(k, r), p1 = P(k + 1, r);
        const int p2 = code == 3 ? P(k + 2, r) : p1;
        const bool moving = p0 != p1 || (code == 3 && p0 != p2);
        if (!moving) {
            if (r == 4)
                mv.standing4 = clampByte(p0);
            continue;
        }
        const int j = mv.m++;
        if (r == 4)
            mv.row4Moving = true;
        mv.servo[j] = static_cast<unsigned char>(r - 4);
        mv.first[j] = static_cast<unsigned char>(clampByte(p0));
        mv.closing[j] = static_cast<unsigned char>(clampByte(P(end, r)));
        mv.steps += std::abs(p1 - p0) + std::abs(p2 - p1);
    }

    if (code == 3 && baud == 0 && mv.m > 0)
        throw StreamError(StreamError::Kind::BadBaudRate, k, "baud rate 0");

    // The slots left before the closing commands, at least one.
    const float L = toSingle(static_cast<double>(mv.S) - mv.m);
    mv.slots = L < 1 ? 1 : static_cast<long long>(std::floor(L));
}

void shapeMove(const StepNumbers& P, int k, StreamPlan::Move& mv)
{
    const int code = mv.code;
    // Code 2: the curve's time base is at least one slot, although the slot
    // count stays 0 in its limit.
    const double T = code == 2 && mv.S == 0 ? 1.0 : static_cast<double>(mv.S);

    // Code 3: times in seconds to the middle and the end column, floored so
    // that the curve's denominator is never 0.
    float t1 = 0, t2 = 0;
    if (code == 3) {
        t1 = toSingle(P(k, kDtRow) / 100.0);
        if (t1 == 0)
            t1 = toSingle(0.01);
        t2 = toSingle(t1 + P(k + 1, kDtRow) / 100.0);
        if (t2 == t1)
            t2 = toSingle(t1 + 0.01);
        mv.t1 = t1;
        mv.t2 = t2;
    }
    auto pow1 = [&](int e) { return std::pow(static_cast<double>(t1), e); };
    auto pow2 = [&](int e) { return std::pow(static_cast<double>(t2), e); };

    // Positions are singles; every coefficient is kept as a single.
    for (int j = 0; j < mv.m; ++j) {
        const int r = mv.servo[j] + 4;
        const int p0 = P(k, r), p1 = P(k + 1, r);
        const int p2 = code == 3 ? P(k + 2, r) : p1;
        const float x0 = static_cast<float>(p0), x1 = static_cast<float>(p1), x2 = static_cast<float>(p2);
        mv.a0[j] = x0;
        mv.a2[j] = mv.a3[j] = mv.a4[j] = 0;
        if (code == 1) {
            // A straight line: the travel, spread over S slots.
            mv.a2[j] = static_cast<double>(x1) - x0;
        } else if (code == 2) {
            // A cubic from x0 to x1 in T slots, still at both ends.
            const double D = toSingle(static_cast<double>(x1) - x0);
            mv.a2[j] = toSingle(3.0 * D / (T * T));
            mv.a3[j] = toSingle(-2.0 * D / (T * T * T));
        } else {
            // A quartic in seconds through x1 at t1 and still at x2 at t2.
            const double T2 = t2;
            const double d1 = static_cast<double>(x1) - x0, d2 = static_cast<double>(x2) - x0;
            const double num = pow2(3) * d1 + (2.0 * pow1(3) - 3.0 * pow1(2) * T2) * d2;
            const double den = pow1(4) * pow2(3) - 2.0 * pow1(3) * pow2(4) + pow1(2) * pow2(5);
            const float a4 = toSingle(num / den);
            const float a3 = toSingle(-2.0 * (d2 + static_cast<double>(a4) * pow2(4)) / pow2(3));
            const float a2 = toSingle(-1.5 * a3 * T2 - 2.0 * static_cast<double>(a4) * pow2(2));
            mv.a2[j] = a2;
            mv.a3[j] = a3;
            mv.a4[j] = a4;
        }
    }
}

} // namespace kalvor
