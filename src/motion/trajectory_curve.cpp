/*
 * Answers questions about a move's curve in slot numbers: when it ends or passes its middle, where
 * servo j turns, its extreme positions over a span and its peak speed. Code 1 and 2 curves are
 * parameterised in slots and code 3 in seconds, so each answer scales parameters through
 * slotsPerUnit or baud/30 before comparing with slot numbers. Turning points come from the roots
 * of the polynomial's derivative, found by quadraticRoots.
 */
#include "motion/trajectory_curve.h"

#include <algorithm>
#include <cmath>

namespace kalvor {

namespace {

// Real roots of a + b x + c x^2 (c may be 0); returns how many.
int quadraticRoots(double a, double b, double c, double out[2])
{
    // With no square term the equation is linear, and with no linear term either it has no root to
    // report.
    if (c == 0) {
        if (b == 0)
            return 0;
        out[0] = -a / b;
        return 1;
    }
    const double d = b * b - 4 * c * a;
    if (d < 0)
        return 0;
    const double q = std::sqrt(d);
    out[0] = (-b - q) / (2 * c);
    out[1] = (-b + q) / (2 * c);
    return 2;
}

// Codes 1 and 2 run in slots, code 3 in seconds.
double slotsPerUnit(const MoveCurve& c, int baudRate)
{
    // At 9600 baud a slot lasts 30/9600 seconds, so one second of a code 3 curve spans 320 slots.
    return c.code == 3 ? baudRate / 30.0 : 1.0;
}

} // namespace

double curveEndSlot(const MoveCurve& c, int baudRate)
{
    switch (c.code) {
    case 1: return c.S;
    case 2: return c.T;
    case 3: return c.t2 * (baudRate / 30.0);
    default: return 0;
    }
}

double curveMiddleSlot(const MoveCurve& c, int baudRate)
{
    // Codes 1 and 2 have no middle column, so their middle is taken as their end.
    return c.code == 3 ? c.t1 * (baudRate / 30.0) : curveEndSlot(c, baudRate);
}

double curveSeconds(const MoveCurve& c, int baudRate)
{
    return c.code == 3 ? c.t2 : curveEndSlot(c, baudRate) * 30.0 / baudRate;
}

double idealPosition(const MoveCurve& c, int j, double n, int baudRate)
{
    // Clamping the slot holds the position at the curve's first or last value outside the move.
    return curvePosition(c, j, std::clamp(n, 0.0, curveEndSlot(c, baudRate)), baudRate);
}

int curveTurns(const MoveCurve& c, int j, double n0, double n1, int baudRate, double out[2])
{
    // x'(u) = 2 a2 u + 3 a3 u^2 + 4 a4 u^3 = u (2 a2 + 3 a3 u + 4 a4 u^2);
    // code 1 is a straight line.
    if (c.code != 2 && c.code != 3)
        return 0;
    double roots[2];
    // The root u = 0 of x' is skipped, so a turn at the very start is never reported. The
    // remaining roots are in curve units and are converted to slots before the strict n0..n1 test.
    const int found = quadraticRoots(2 * c.a2[j], 3 * c.a3[j], 4 * c.a4[j], roots);
    const double scale = slotsPerUnit(c, baudRate);
    int count = 0;
    for (int i = 0; i < found; ++i) {
        const double n = roots[i] * scale;
        if (n > n0 && n < n1)
            out[count++] = n;
    }
    return count;
}

CurveRange curveRange(const MoveCurve& c, int j, double n0, double n1, int baudRate)
{
    CurveRange r;
    auto take = [&](double n) {
        const double x = curvePosition(c, j, n, baudRate);
        // The negative lowAt and highAt mark that nothing has been taken yet, so the first sample
        // always sets both extremes.
        if (x < r.low || r.lowAt < 0) {
            r.low = x;
            r.lowAt = n;
        }
        if (x > r.high || r.highAt < 0) {
            r.high = x;
            r.highAt = n;
        }
    };
    r.lowAt = r.highAt = -1;
    take(n0);
    take(n1);
    double turns[2];
    const int count = curveTurns(c, j, n0, n1, baudRate, turns);
    for (int i = 0; i < count; ++i)
        take(turns[i]);
    return r;
}

double curvePeakSpeed(const MoveCurve& c, int j, int baudRate)
{
    // Codes 1 and 2 give speed per slot, which times baud/30 is per second. For example, code 1
    // with a2 = 64 and S = 320 at 9600 baud gives 0.2 per slot, or 64 a second.
    const double perSecond = c.code == 3 ? 1.0 : baudRate / 30.0;
    if (c.code == 1)
        return std::abs(c.a2[j] / c.S) * perSecond;
    if (c.code != 2 && c.code != 3)
        return 0;
    const double end = c.code == 3 ? c.t2 : c.T;
    // |x'| is greatest at an end or where x'' = 2 a2 + 6 a3 u + 12 a4 u^2 = 0.
    auto speed = [&](double u) { return std::abs(u * (2 * c.a2[j] + u * (3 * c.a3[j] + u * 4 * c.a4[j]))); };
    double best = std::max(speed(0), speed(end));
    double roots[2];
    // Roots of x'' are where |x'| can peak inside the curve. They are compared against end in
    // curve units, not slots.
    const int found = quadraticRoots(2 * c.a2[j], 6 * c.a3[j], 12 * c.a4[j], roots);
    for (int i = 0; i < found; ++i)
        if (roots[i] > 0 && roots[i] < end)
            best = std::max(best, speed(roots[i]));
    return best * perSecond;
}

} // namespace kalvor
