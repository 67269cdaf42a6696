#pragma once
// One move of a stream as the generator plans it: everything its slots
// need, worked out before any byte is written. Internal to the generator.
#include "motion/stream_generator.h"

namespace kalvor {

constexpr int kServos = 8;

// A servo's entries past m are never read.
struct StreamPlan::Move {
    Move() {}

    // Planned (planMove): what the move's length depends on.
    int code = 0;
    int m = 0;           // moving servos
    float S = 0;         // slot count
    long long slots = 0; // slot commands, before the m closing commands
    // At least how many rounded steps the moving servos take in all: against
    // the slot count, whether servo commands fill most slots.
    long long steps = 0;
    bool row4Moving = false;
    int standing4 = 0;              // servo row 4's position when it stands
    unsigned char servo[kServos];   // servo numbers of the moving servos, in row order
    unsigned char first[kServos];   // their positions at the first column
    unsigned char closing[kServos]; // and at the move's last

    // Shaped (shapeMove). Code 1 uses a0 (start) and a2 (travel); codes 2
    // and 3 the polynomial coefficients.
    double a0[kServos], a2[kServos], a3[kServos], a4[kServos];
    float t1 = 0, t2 = 0; // code 3: the curve's times of the middle and end columns
};

// Whether a move's servo commands leave most slots to fillers, which the
// change search passes over; otherwise it is computed slot by slot.
inline bool sparse(const StreamPlan::Move& mv)
{
    return mv.steps < mv.slots;
}

// Long moves let the window repaint this often (in commands).
constexpr long long kTickEvery = 1 << 18;

} // namespace kalvor
