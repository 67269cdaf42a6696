#include "motion/seqgen.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "sequence/numbers.h"
#include "sequence/parse_buffer.h"
#include "sequence/rows.h"

namespace kalvor {

namespace {

constexpr int kServos = 8;

// Halves to the even neighbour, as the default rounding mode does. Robots
// and stored streams depend on this exact rule: never round half away.
inline double R(double x)
{
    return std::nearbyint(x);
}

// A computed position as the byte that goes on the line, still as a double.
// Anything outside 0..255 is held at the nearer end, NaN at 0. Within
// 0..255, adding and taking away 2^52 leaves exactly the rounding nearbyint
// gives (halves to even in the default mode), without a library call.
inline double roundedByte(double x)
{
    constexpr double kShift = 4503599627370496.0; // 2^52
    x = x > 0.0 ? x : 0.0;
    x = x < 255.0 ? x : 255.0;
    return (x + kShift) - kShift;
}

inline int clampByte(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

} // namespace

// Everything one move needs, worked out before any byte is written, so the
// stream's exact length is known in advance.
struct StreamPlan::Move {
    int code = 0;
    int m = 0;            // moving servos
    float S = 0;          // slot count
    long long slots = 0;  // commands of the slot loop
    int servo[kServos]{}; // servo numbers of the moving servos, in row order
    int first[kServos]{}; // their positions at the first column, as bytes
    int closing[kServos]{};
    // Curve: code 1 uses a0 (start) and a2 (travel); codes 2 and 3 the
    // polynomial coefficients.
    double a0[kServos]{}, a2[kServos]{}, a3[kServos]{}, a4[kServos]{};
    // How far a computed position may lie from the exact curve: the
    // rounding of the arithmetic, and for code 3 of the time to single.
    double slack[kServos]{};
    bool row4Moving = false;
    int standing4 = 0; // servo row 4's position when it stands
    // Whether fillers are likely to fill most slots, so that looking ahead
    // over them pays: far fewer rounded steps than slots.
    bool mostlyFillers = false;
    float t1 = 0, t2 = 0; // code 3: the curve's times of the middle and end columns
};

namespace {

using Move = StreamPlan::Move;

// The commands of a move: max(1, integer part of S - m) from the slot loop,
// then one closing command per moving servo.
long long moveCommands(const Move& mv)
{
    return mv.slots + mv.m;
}

// Bounds the error of the computed positions against the exact curves over
// the whole move, very generously: doubles carry 53 bits, the margin is 1e-12
// of the terms' size. Code 3 rounds its time to single precision, which moves
// the position by at most the curve's speed times half a single ulp of t.
void setSlack(Move& mv, int baud)
{
    const double nMax = static_cast<double>(mv.slots);
    for (int j = 0; j < mv.m; ++j) {
        double terms = std::fabs(mv.a0[j]), timing = 0;
        if (mv.code == 1) {
            terms += std::fabs(mv.a2[j]) * nMax / std::fabs(static_cast<double>(mv.S));
        } else if (mv.code == 2) {
            terms += std::fabs(mv.a2[j]) * nMax * nMax + std::fabs(mv.a3[j]) * nMax * nMax * nMax;
        } else {
            const double t = 30.0 * nMax / baud * (1 + 1e-6);
            terms +=
                std::fabs(mv.a2[j]) * t * t + std::fabs(mv.a3[j]) * t * t * t + std::fabs(mv.a4[j]) * t * t * t * t;
            const double speed =
                2 * std::fabs(mv.a2[j]) * t + 3 * std::fabs(mv.a3[j]) * t * t + 4 * std::fabs(mv.a4[j]) * t * t * t;
            timing = speed * t * 0x1p-23;
        }
        mv.slack[j] = 1e-12 * terms + timing + 1e-12;
    }
}

Move setupMove(const StepNumbers& P, int k, int code, int ply, int baud)
{
    Move mv;
    mv.code = code;
    const int end = code == 3 ? k + 2 : k + 1;
    if (end > ply)
        throw StreamError(StreamError::Kind::NoEndStep, k, "3-point move without its end step");

    // Slot count.
    if (code == 3) {
        const int sum = P(k, kDtRow) + P(k + 1, kDtRow);
        if (sum > 32767)
            throw StreamError(StreamError::Kind::MoveTooLong, k, "3-point move too long");
        const double slots = R(sum / 100.0 * baud / 30.0);
        if (slots < -32768.0 || slots > 32767.0)
            throw StreamError(StreamError::Kind::MoveTooLong, k, "3-point move too long");
        mv.S = toSingle(slots);
    } else {
        mv.S = toSingle(P(k, kDtRow) / 100.0 * baud / 30.0);
        if (code == 1 && mv.S == 0)
            mv.S = 1;
    }

    // Code 2: the curve's time base is at least one slot, although the slot
    // loop keeps S = 0 in its limit.
    const double T = code == 2 && mv.S == 0 ? 1.0 : static_cast<double>(mv.S);

    // Code 3: times in seconds, floored so the curve's denominator is never 0.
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

    long long steps = 0; // rounded steps the moving servos take at least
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
        mv.servo[j] = r - 4;
        mv.first[j] = clampByte(p0);
        mv.closing[j] = clampByte(P(end, r));
        steps += std::abs(p1 - p0) + std::abs(p2 - p1);
        const float x0 = static_cast<float>(p0), x1 = static_cast<float>(p1), x2 = static_cast<float>(p2);
        if (code == 1) {
            mv.a0[j] = x0;
            mv.a2[j] = static_cast<double>(x1) - x0;
        } else if (code == 2) {
            const double D = toSingle(static_cast<double>(x1) - x0);
            mv.a0[j] = x0;
            mv.a2[j] = toSingle(3.0 * D / (T * T));
            mv.a3[j] = toSingle(-2.0 * D / (T * T * T));
        } else {
            const double T1 = t1, T2 = t2;
            const double num = std::pow(T2, 3) * (static_cast<double>(x1) - x0) +
                (2.0 * std::pow(T1, 3) - 3.0 * std::pow(T1, 2) * T2) * (static_cast<double>(x2) - x0);
            const double den = std::pow(T1, 4) * std::pow(T2, 3) - 2.0 * std::pow(T1, 3) * std::pow(T2, 4) +
                std::pow(T1, 2) * std::pow(T2, 5);
            const float a4 = toSingle(num / den);
            const float a3 = toSingle(
                -2.0 * ((static_cast<double>(x2) - x0) + static_cast<double>(a4) * std::pow(T2, 4)) / std::pow(T2, 3));
            const float a2 = toSingle(-1.5 * a3 * T2 - 2.0 * static_cast<double>(a4) * std::pow(T2, 2));
            mv.a0[j] = x0;
            mv.a2[j] = a2;
            mv.a3[j] = a3;
            mv.a4[j] = a4;
        }
    }

    if (code == 3 && baud == 0 && mv.m > 0)
        throw StreamError(StreamError::Kind::BadBaudRate, k, "baud rate 0");

    const float L = toSingle(static_cast<double>(mv.S) - mv.m);
    mv.slots = L < 1 ? 1 : static_cast<long long>(std::floor(L));
    setSlack(mv, baud);
    mv.mostlyFillers = 4 * steps < mv.slots;
    return mv;
}

// A stream of a hundred megabytes would otherwise be faulted in 4 KB at a
// time, which costs more than generating it. Only a hint: ignored where it
// is not supported.
void preferLargePages(char* data, std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
    if (size < 4 * kHuge)
        return;
    const auto from = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

// Skipping runs of fillers. Between two slots a servo's exact curve moves by
// at most its speed bound times the slots between them; while that stays
// below the computed position's distance to the edges of its rounding
// interval (less the slack of both computations), the rounded position
// cannot change, so those slots are fillers without computing them.

// The least and the most a curve's slope can be over a span of slots.
struct Slopes {
    double least, most;
};

// Range of f' = b1 x + b2 x^2 + b3 x^3 over [u, w]: at the ends or where f''
// is 0. Widened generously against the rounding of this very computation.
Slopes slopeRange(double b1, double b2, double b3, double u, double w)
{
    auto slope = [&](double x) { return ((b3 * x + b2) * x + b1) * x; };
    double least = std::min(slope(u), slope(w)), most = std::max(slope(u), slope(w));
    auto tryAt = [&](double x) {
        if (x > u && x < w) {
            least = std::min(least, slope(x));
            most = std::max(most, slope(x));
        }
    };
    // f'' = b1 + 2 b2 x + 3 b3 x^2
    if (b3 != 0) {
        const double disc = 4 * b2 * b2 - 12 * b3 * b1;
        if (disc >= 0) {
            const double r = std::sqrt(disc);
            tryAt((-2 * b2 + r) / (6 * b3));
            tryAt((-2 * b2 - r) / (6 * b3));
        }
    } else if (b2 != 0) {
        tryAt(-b1 / (2 * b2));
    }
    const double x = std::max(std::fabs(u), std::fabs(w));
    const double margin = 1e-9 * ((std::fabs(b3) * x + std::fabs(b2)) * x + std::fabs(b1)) * x + 1e-300;
    return {least - margin, most + margin};
}

// How servo j's exact curve moves per slot between slots u and w.
template <int Code> Slopes speedRange(const Move& mv, int j, double secondsPerSlot, double u, double w)
{
    if constexpr (Code == 1) {
        const double v = mv.a2[j] / static_cast<double>(mv.S);
        const double margin = std::fabs(v) * 1e-9 + 1e-300;
        return {v - margin, v + margin};
    } else if constexpr (Code == 2) {
        return slopeRange(2 * mv.a2[j], 3 * mv.a3[j], 0, u, w);
    } else {
        const double t1 = u * secondsPerSlot, t2 = w * secondsPerSlot;
        const Slopes inTime = slopeRange(2 * mv.a2[j], 3 * mv.a3[j], 4 * mv.a4[j], std::min(t1, t2), std::max(t1, t2));
        const double a = inTime.least * secondsPerSlot, b = inTime.most * secondsPerSlot;
        return {std::min(a, b), std::max(a, b)};
    }
}

// How many slots after slot n are sure to leave servo j's rounded position
// at sent, given its computed position x at n; at most cap.
template <int Code>
long long unchangedSlots(const Move& mv, int j, double secondsPerSlot, long long n, double x, double sent,
                         long long cap)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Beyond 0 or 255 the position is held at the end: that edge never changes it.
    const double slack = 2 * mv.slack[j];
    const double below = (sent > 0 ? x - (sent - 0.5) : kInf) - slack;
    const double above = (sent < 255 ? (sent + 0.5) - x : kInf) - slack;
    if (!(below > 0 && above > 0))
        return 0;
    const double u = static_cast<double>(n);
    auto rangeOver = [&](long long span) {
        return speedRange<Code>(mv, j, secondsPerSlot, u, u + static_cast<double>(span));
    };
    // The most slots that moving at these slopes keeps within both edges.
    auto slotsWithin = [&](Slopes v) {
        double k = kInf;
        if (v.most > 0)
            k = std::floor(above / v.most * (1 - 1e-9));
        if (v.least < 0)
            k = std::min(k, std::floor(below / -v.least * (1 - 1e-9)));
        return k >= static_cast<double>(cap) ? cap : static_cast<long long>(k);
    };
    if constexpr (Code == 1) {
        return slotsWithin(rangeOver(0)); // a constant speed
    } else {
        // The span wanted is the longest that stays within the edges at the
        // slopes bounded over that span itself. The slopes at n give a first
        // span; a span too long gives through its own bounds a shorter one
        // that surely fits, and that one's bounds a longer one to try: a few
        // rounds close in on it where the curve starts or ends at rest.
        auto fits = [&](long long span) { return slotsWithin(rangeOver(span)) >= span; };
        long long longer = slotsWithin(rangeOver(0));
        if (fits(longer))
            return longer;
        long long sure = 0;
        for (int round = 0; round < 3; ++round) {
            sure = std::max(sure, std::min(longer, slotsWithin(rangeOver(longer))));
            longer = slotsWithin(rangeOver(sure));
            if (longer <= sure)
                break;
            if (fits(longer))
                return longer;
        }
        return sure;
    }
}

// Filler commands, laid out sixteen at a time.
class Fillers {
public:
    unsigned char* put(unsigned char* p, long long count, unsigned char position)
    {
        if (position != position_ || !ready_) {
            for (int i = 0; i < 48; i += 3) {
                pattern_[i] = 255;
                pattern_[i + 1] = 0;
                pattern_[i + 2] = position;
            }
            position_ = position;
            ready_ = true;
        }
        for (; count >= 16; count -= 16, p += 48)
            std::memcpy(p, pattern_, 48);
        for (; count > 0; --count, p += 3)
            std::memcpy(p, pattern_, 3);
        return p;
    }

private:
    unsigned char pattern_[48];
    unsigned char position_ = 0;
    bool ready_ = false;
};

// Long moves let the window repaint this often (in commands).
constexpr long long kTickEvery = 1 << 18;

// The slot loop: one command per slot, the next servo in the pass whose
// rounded position changed, or a filler when a whole pass changed nothing.
// Within a pass the slot number moves on with every command, so a servo
// later in row order is computed for a later slot.
//
// Most slots of a long move are fillers, so a pass that starts afresh is
// computed for all eight lanes at once (unused lanes hold a flat curve at 0,
// which never changes); only after a command does the pass go on servo by
// servo at the following slots.
// Two doubles side by side; the fresh pass works on four of these. Each
// lane does the very operations of the one-servo formula, in the same order,
// so both give the same bits.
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

template <int Code>
unsigned char* slotLoop(const Move& mv, int baud, unsigned char* p, long long& budget,
                        const std::function<void()>& tick)
{
    const int m = mv.m;
    // Lanes beyond m hold a flat curve at 0 that never changes.
    Pair last[kPairs]{}, a0[kPairs]{}, a2[kPairs]{}, a3[kPairs]{}, a4[kPairs]{};
    for (int j = 0; j < m; ++j) {
        last[j >> 1][j & 1] = mv.first[j];
        a0[j >> 1][j & 1] = mv.a0[j];
        a2[j >> 1][j & 1] = mv.a2[j];
        a3[j >> 1][j & 1] = mv.a3[j];
        a4[j >> 1][j & 1] = mv.a4[j];
    }
    const double S = mv.S;
    const double secondsPerSlot = 30.0 / baud;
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
    // Up to which slot each servo is sure to keep the position it last sent.
    long long quietUntil[kServos]{};
    Fillers fillers;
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
            // Going on with a pass after a command, one servo at a time.
            for (; j < m; ++j) {
                const double cur = position(j, b1, b2, b3);
                if (cur != last[j >> 1][j & 1]) {
                    put(mv.servo[j], cur);
                    last[j >> 1][j & 1] = cur;
                    quietUntil[j] = 0;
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
            // A fresh pass: every servo at this slot.
            const Pair B1 = {b1, b1}, B2 = {b2, b2}, B3 = {b3, b3};
            auto positionsAt = [&](int q) {
                if constexpr (Code == 1)
                    return a0[q] + a2[q] * B1;
                else if constexpr (Code == 2)
                    return a0[q] + a2[q] * B1 + a3[q] * B2;
                else
                    return a0[q] + a2[q] * B1 + a3[q] * B2 + a4[q] * B3;
            };
            Pair cur[kPairs];
            Pair changed = {0, 0};
            for (int q = 0; q < kPairs; ++q) {
                cur[q] = roundedBytes(positionsAt(q));
                changed = cur[q] != last[q] ? Pair{1, 1} : changed;
            }
            if (changed[0] == 0 && changed[1] == 0) {
                // Nothing changed: servo row 4 stands where it was last sent
                // (or at its standing position), and so it does in every
                // slot up to the next change, which are fillers as well.
                const unsigned char filler = mv.row4Moving ? static_cast<unsigned char>(last[0][0]) : standing4;
                // A servo's quiet span holds until it sends.
                long long more = 0;
                if (mv.mostlyFillers) {
                    long long until = mv.slots;
                    for (int i = 0; i < m && until > n; ++i) {
                        // Computed again rather than kept from the pass, which
                        // keeps the pass light.
                        if (quietUntil[i] <= n)
                            quietUntil[i] = n +
                                unchangedSlots<Code>(mv, i, secondsPerSlot, n, positionsAt(i >> 1)[i & 1],
                                                     last[i >> 1][i & 1], mv.slots - n);
                        until = std::min(until, quietUntil[i]);
                    }
                    more = until - n;
                }
                p = fillers.put(p, 1 + more, filler);
                n += more;
                budget -= more;
                if (budget <= 0)
                    budget = 1; // tick below
            } else {
                int first = 0;
                while (cur[first >> 1][first & 1] == last[first >> 1][first & 1])
                    ++first;
                put(mv.servo[first], cur[first >> 1][first & 1]);
                last[first >> 1][first & 1] = cur[first >> 1][first & 1];
                quietUntil[first] = 0;
                j = first + 1;
            }
        }
        if (--budget == 0) {
            budget = kTickEvery;
            if (tick)
                tick();
        }
    }
    return p;
}

} // namespace

MoveCurve moveCurve(const StepNumbers& P, int k, int ply, int baudRate)
{
    MoveCurve c;
    const int code = P(k, kInRow);
    if (code != 1 && code != 2 && code != 3)
        return c;
    const Move mv = setupMove(P, k, code, ply, baudRate);
    c.code = code;
    c.S = mv.S;
    c.T = code == 2 && mv.S == 0 ? 1.0f : mv.S;
    c.t1 = mv.t1;
    c.t2 = mv.t2;
    c.moving = mv.m;
    for (int j = 0; j < mv.m; ++j) {
        c.servo[j] = mv.servo[j];
        c.a0[j] = mv.a0[j];
        c.a2[j] = mv.a2[j];
        c.a3[j] = mv.a3[j];
        c.a4[j] = mv.a4[j];
    }
    return c;
}

double curvePosition(const MoveCurve& c, int j, double n, int baudRate)
{
    // The slot loop's formulas, before rounding.
    if (c.code == 1)
        return c.a0[j] + c.a2[j] * (n / c.S);
    if (c.code == 2) {
        const double n2 = n * n;
        return c.a0[j] + c.a2[j] * n2 + c.a3[j] * (n2 * n);
    }
    const double t = toSingle(30.0 * n / baudRate);
    const double t2 = t * t;
    return c.a0[j] + c.a2[j] * t2 + c.a3[j] * (t2 * t) + c.a4[j] * (t2 * t2);
}

StreamPlan::StreamPlan(const StepNumbers& P, int ply, int baudRate) : ply_(ply), baud_(baudRate)
{
    if (ply > StepNumbers::kColumns)
        throw StreamError(StreamError::Kind::TooManySteps, StepNumbers::kColumns + 1, "more than 500 columns");
    offsets_.push_back(0);
    for (int k = 1; k < ply;) {
        const int code = P(k, kInRow);
        if (code != 1 && code != 2 && code != 3) {
            // No move starts here (a stray middle column): go on.
            ++k;
            continue;
        }
        try {
            moves_.push_back(setupMove(P, k, code, ply, baudRate));
        } catch (...) {
            fault_ = std::current_exception();
            break;
        }
        starts_.push_back(k);
        offsets_.push_back(offsets_.back() + static_cast<std::uint64_t>(moveCommands(moves_.back())) * 3);
        k += code == 3 ? 2 : 1;
    }
}

StreamPlan::~StreamPlan() = default;

std::size_t StreamPlan::moves() const
{
    return moves_.size();
}

std::uint64_t StreamPlan::bytes() const
{
    return offsets_.back();
}

std::uint64_t StreamPlan::offsetOf(std::size_t move) const
{
    return offsets_.at(move);
}

std::size_t StreamPlan::largestMoveBytes() const
{
    std::uint64_t largest = 0;
    for (std::size_t i = 0; i < moves_.size(); ++i)
        largest = std::max(largest, offsets_[i + 1] - offsets_[i]);
    return static_cast<std::size_t>(largest);
}

std::size_t StreamPlan::moveAtOrAfter(std::uint64_t byte) const
{
    const auto at = std::lower_bound(offsets_.begin(), offsets_.end() - 1, byte);
    return static_cast<std::size_t>(at - offsets_.begin());
}

void StreamPlan::rethrowFault() const
{
    if (fault_)
        std::rethrow_exception(fault_);
}

namespace {

unsigned char* generateMove(const Move& mv, int baud, unsigned char* p, long long& budget,
                            const std::function<void()>& tick)
{
    switch (mv.code) {
    case 1: p = slotLoop<1>(mv, baud, p, budget, tick); break;
    case 2: p = slotLoop<2>(mv, baud, p, budget, tick); break;
    default: p = slotLoop<3>(mv, baud, p, budget, tick); break;
    }
    for (int j = 0; j < mv.m; ++j) {
        p[0] = 255;
        p[1] = static_cast<unsigned char>(mv.servo[j]);
        p[2] = static_cast<unsigned char>(mv.closing[j]);
        p += 3;
    }
    return p;
}

} // namespace

char* StreamPlan::generateMoves(std::size_t first, std::size_t last, char* out,
                                const std::function<void(double)>& progress, const std::function<void()>& tick,
                                std::size_t* done) const
{
    auto* p = reinterpret_cast<unsigned char*>(out);
    long long budget = kTickEvery;
    for (std::size_t i = first; i < last; ++i) {
        if (done)
            *done = i;
        if (progress)
            progress(static_cast<double>(starts_[i]) / ply_ * 100.0);
        p = generateMove(moves_[i], baud_, p, budget, tick);
    }
    if (done)
        *done = last;
    return reinterpret_cast<char*>(p);
}

char* StreamPlan::generateInto(std::size_t first, std::size_t last, char* out,
                               const std::function<void(double)>& progress, const std::function<void()>& tick) const
{
    last = std::min(last, moves_.size());
    return first < last ? generateMoves(first, last, out, progress, tick, nullptr) : out;
}

void StreamPlan::generate(std::size_t first, std::size_t last, std::size_t pieceBytes, const Sink& sink,
                          const std::function<void(double)>& progress, const std::function<void()>& tick) const
{
    last = std::min(last, moves_.size());
    if (first >= last)
        return;
    // Whole moves only: a piece never ends inside a move.
    const std::size_t capacity = std::max(pieceBytes, largestMoveBytes());
    std::vector<char> piece(capacity);
    while (first < last) {
        std::size_t end = first + 1;
        while (end < last && offsets_[end + 1] - offsets_[first] <= capacity)
            ++end;
        const char* stop = generateMoves(first, end, piece.data(), progress, tick, nullptr);
        sink(piece.data(), static_cast<std::size_t>(stop - piece.data()));
        first = end;
    }
}

void generateStream(const StepNumbers& P, int ply, int baudRate, std::string& out,
                    const std::function<void(double)>& progress, const std::function<void()>& tick)
{
    // Plan every move first: the stream's length is then known and written
    // straight into place. A move that cannot be generated ends the plan; the
    // moves before it are still written, then the fault is passed on.
    const StreamPlan plan(P, ply, baudRate);
    const std::size_t base = out.size();
    const std::size_t total = static_cast<std::size_t>(plan.bytes());
    // Two bytes more, so that a caller can add a line end without a copy.
    out.reserve(base + total + 2);
    preferLargePages(out.data() + base, total);
    out.resize(base + total);
    char* const begin = out.data() + base;

    // A long stream is generated on two threads, each half in its place. The
    // window's callbacks stay on this thread, with the first half.
    constexpr std::size_t kSplitAbove = 8u << 20;
    std::size_t half = plan.moves();
    std::thread second;
    if (total > kSplitAbove && plan.moves() > 1) {
        half = std::max<std::size_t>(1, plan.moveAtOrAfter(plan.bytes() / 2));
        if (half < plan.moves())
            second = std::thread(
                [&plan, begin, half] { plan.generateInto(half, plan.moves(), begin + plan.offsetOf(half)); });
    }
    std::size_t done = 0;
    try {
        plan.generateMoves(0, half, begin, progress, tick, &done);
    } catch (...) {
        if (second.joinable())
            second.join();
        out.resize(base + static_cast<std::size_t>(plan.offsetOf(done)));
        throw;
    }
    if (second.joinable())
        second.join();
    plan.rethrowFault();
}

} // namespace kalvor
