#pragma once
// One move of a stream as the generator plans it: everything the slot loop
// needs, worked out before any byte is written. Internal to the generator.
#include "motion/stream_generator.h"

namespace kalvor {

constexpr int kServos = 8;

// Everything one move needs, worked out before any byte is written, so the
// stream's exact length is known in advance. Planned on one thread, shaped
// by the thread that generates it: the planned part comes first, and nothing
// is cleared beforehand (a servo's entries past m are never read), so that
// planning the next stream writes fewer of the lines the other thread wrote
// last time, each of which it would have to fetch back.
struct StreamPlan::Move {
    Move() {}

    // Planned.
    int code = 0;
    int m = 0;            // moving servos
    float S = 0;          // slot count
    long long slots = 0;  // commands of the slot loop
    // At least how many rounded steps the moving servos take in all: against
    // the slot count, whether servo commands fill most slots.
    long long steps = 0;
    bool row4Moving = false;
    int standing4 = 0;    // servo row 4's position when it stands
    // As bytes, so that the planned part fits in one cache line.
    unsigned char servo[kServos];   // servo numbers of the moving servos, in row order
    unsigned char first[kServos];   // their positions at the first column
    unsigned char closing[kServos]; // and at the move's last

    // Shaped. Curve: code 1 uses a0 (start) and a2 (travel); codes 2 and 3
    // the polynomial coefficients.
    double a0[kServos], a2[kServos], a3[kServos], a4[kServos];
    // How far a computed position may lie from the exact curve: the
    // rounding of the arithmetic, and for code 3 of the time to single.
    double slack[kServos];
    float t1 = 0, t2 = 0; // code 3: the curve's times of the middle and end columns
};

} // namespace kalvor
