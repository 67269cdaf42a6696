#pragma once
// What the drawing needs to know about a move's curve beyond its formula:
// how long it lasts, where it turns, how fast it goes. The formula itself is
// the generator's (curvePosition).
#include "motion/stream_generator.h"

namespace kalvor {

// The slot number at which the curve reaches its end column.
double curveEndSlot(const MoveCurve& c, int baudRate);
// Code 3: the slot number at which the curve passes its middle column.
double curveMiddleSlot(const MoveCurve& c, int baudRate);
// The unrounded position of moving servo j at slot number n, held at the
// curve's ends outside 0..curveEndSlot.
double idealPosition(const MoveCurve& c, int j, double n, int baudRate);

struct CurveRange {
    double low = 0, high = 0;     // extreme positions
    double lowAt = 0, highAt = 0; // their slot numbers
};
// The extremes of servo j's formula (not held at the ends) over slot numbers
// n0..n1, from the ends and the turning points between them.
CurveRange curveRange(const MoveCurve& c, int j, double n0, double n1, int baudRate);
// The turning points of servo j's curve strictly inside n0..n1 (at most two).
int curveTurns(const MoveCurve& c, int j, double n0, double n1, int baudRate, double out[2]);
// The highest speed of servo j along its curve, in position units a second.
double curvePeakSpeed(const MoveCurve& c, int j, int baudRate);
// The curve's duration in seconds as its step times give it.
double curveSeconds(const MoveCurve& c, int baudRate);

} // namespace kalvor
