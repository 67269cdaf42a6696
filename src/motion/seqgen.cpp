#include "motion/seqgen.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "app/session.h"
#include "sequence/numbers.h"
#include "sequence/parse_buffer.h"

namespace kalvor {

namespace {

constexpr int kInRow = 1, kDtRow = 2;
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

// Everything one move needs, worked out before any byte is written, so the
// stream's exact length is known in advance.
struct Move {
    int code = 0;
    int m = 0;             // moving servos
    float S = 0;           // slot count
    long long slots = 0;   // commands of the slot loop
    int servo[kServos]{};  // servo numbers of the moving servos, in row order
    int first[kServos]{};  // their positions at the first column, as bytes
    int closing[kServos]{};
    // Curve: code 1 uses a0 (start) and a2 (travel); codes 2 and 3 the
    // polynomial coefficients.
    double a0[kServos]{}, a2[kServos]{}, a3[kServos]{}, a4[kServos]{};
    bool row4Moving = false;
    int standing4 = 0; // servo row 4's position when it stands
};

// The commands of a move: max(1, integer part of S - m) from the slot loop,
// then one closing command per moving servo.
long long moveCommands(const Move& mv)
{
    return mv.slots + mv.m;
}

Move setupMove(const ParseBuffer& P, int k, int code, int ply, int baud)
{
    Move mv;
    mv.code = code;
    const int end = code == 3 ? k + 2 : k + 1;
    if (end > ply)
        throw SeqGenError(SeqGenError::Kind::NoEndStep, k, "3-point move without its end step");

    // Slot count.
    if (code == 3) {
        const int sum = P(k, kDtRow) + P(k + 1, kDtRow);
        if (sum > 32767)
            throw SeqGenError(SeqGenError::Kind::MoveTooLong, k, "3-point move too long");
        const double slots = R(sum / 100.0 * baud / 30.0);
        if (slots < -32768.0 || slots > 32767.0)
            throw SeqGenError(SeqGenError::Kind::MoveTooLong, k, "3-point move too long");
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
    }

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
            const double num = std::pow(T2, 3) * (static_cast<double>(x1) - x0)
                               + (2.0 * std::pow(T1, 3) - 3.0 * std::pow(T1, 2) * T2) * (static_cast<double>(x2) - x0);
            const double den = std::pow(T1, 4) * std::pow(T2, 3) - 2.0 * std::pow(T1, 3) * std::pow(T2, 4)
                               + std::pow(T1, 2) * std::pow(T2, 5);
            const float a4 = toSingle(num / den);
            const float a3 = toSingle(-2.0 * ((static_cast<double>(x2) - x0) + static_cast<double>(a4) * std::pow(T2, 4))
                                      / std::pow(T2, 3));
            const float a2 = toSingle(-1.5 * a3 * T2 - 2.0 * static_cast<double>(a4) * std::pow(T2, 2));
            mv.a0[j] = x0;
            mv.a2[j] = a2;
            mv.a3[j] = a3;
            mv.a4[j] = a4;
        }
    }

    if (code == 3 && baud == 0 && mv.m > 0)
        throw SeqGenError(SeqGenError::Kind::BadBaudRate, k, "baud rate 0");

    const float L = toSingle(static_cast<double>(mv.S) - mv.m);
    mv.slots = L < 1 ? 1 : static_cast<long long>(std::floor(L));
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
            // Going on with a pass after a command, one servo at a time.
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
            // A fresh pass: every servo at this slot.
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
                // Nothing changed: servo row 4 stands where it was last sent
                // (or at its standing position).
                p[0] = 255;
                p[1] = 0;
                p[2] = mv.row4Moving ? static_cast<unsigned char>(last[0][0]) : standing4;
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
        if (--budget == 0) {
            budget = kTickEvery;
            if (tick)
                tick();
        }
    }
    return p;
}

} // namespace

void generateStream(const ParseBuffer& P, int ply, int baudRate, std::string& out,
                    const std::function<void(double)>& progress, const std::function<void()>& tick,
                    std::vector<std::pair<std::size_t, int>>* moveStarts)
{
    if (ply > ParseBuffer::kColumns)
        throw SeqGenError(SeqGenError::Kind::TooManySteps, ParseBuffer::kColumns + 1, "more than 500 columns");

    // Plan every move first: the stream's length is then known and written
    // straight into place. A move that cannot be generated ends the plan; the
    // moves before it are still written, then the fault is passed on.
    std::vector<Move> moves;
    std::vector<int> starts;
    std::exception_ptr fault;
    long long total = 0;
    for (int k = 1; k < ply;) {
        const int code = P(k, kInRow);
        if (code != 1 && code != 2 && code != 3) {
            // No move starts here (a stray middle column): go on.
            ++k;
            continue;
        }
        try {
            moves.push_back(setupMove(P, k, code, ply, baudRate));
        } catch (...) {
            fault = std::current_exception();
            break;
        }
        starts.push_back(k);
        total += moveCommands(moves.back());
        k += code == 3 ? 2 : 1;
    }

    const std::size_t base = out.size();
    // Two bytes more, so that a caller can add a line end without a copy.
    out.reserve(base + static_cast<std::size_t>(total) * 3 + 2);
    preferLargePages(out.data() + base, static_cast<std::size_t>(total) * 3);
    out.resize(base + static_cast<std::size_t>(total) * 3);
    unsigned char* const begin = reinterpret_cast<unsigned char*>(out.data()) + base;
    unsigned char* p = begin;
    long long budget = kTickEvery;
    try {
        for (std::size_t i = 0; i < moves.size(); ++i) {
            if (progress)
                progress(static_cast<double>(starts[i]) / ply * 100.0);
            const Move& mv = moves[i];
            if (moveStarts)
                moveStarts->emplace_back(base + static_cast<std::size_t>(p - begin), starts[i]);
            switch (mv.code) {
            case 1: p = slotLoop<1>(mv, baudRate, p, budget, tick); break;
            case 2: p = slotLoop<2>(mv, baudRate, p, budget, tick); break;
            default: p = slotLoop<3>(mv, baudRate, p, budget, tick); break;
            }
            for (int j = 0; j < mv.m; ++j) {
                p[0] = 255;
                p[1] = static_cast<unsigned char>(mv.servo[j]);
                p[2] = static_cast<unsigned char>(mv.closing[j]);
                p += 3;
            }
        }
    } catch (...) {
        out.resize(base + static_cast<std::size_t>(p - begin));
        throw;
    }
    if (fault)
        std::rethrow_exception(fault);
}

void SeqGen(Session& s, const std::string& textData, int ply)
{
    // The bar never stays up after the call, whatever happens.
    struct ProgressReset {
        Session& s;
        ~ProgressReset() { s.view.progress = 0; }
    } reset{s};

    s.vars.OutputStream.clear();
    s.vars.OutputMoves.clear();
    try {
        String2Array(textData, s.parseBuffer);
    } catch (const ParseError& e) {
        if (e.kind == ParseError::Kind::Index)
            throw SeqGenError(SeqGenError::Kind::TooManySteps, e.col, "more than 500 columns");
        throw SeqGenError(SeqGenError::Kind::NotANumber, e.col, "a cell is not a number");
    }

    // The moves' starts are kept even when a fault cuts the stream short.
    std::vector<std::pair<std::size_t, int>> starts;
    struct KeepStarts {
        Session& s;
        std::vector<std::pair<std::size_t, int>>& starts;
        ~KeepStarts()
        {
            for (const auto& [offset, col] : starts)
                s.vars.OutputMoves.push_back({offset, col});
        }
    } keep{s, starts};
    double shown = -100;
    generateStream(
        s.parseBuffer, ply, s.vars.BaudRate, s.vars.OutputStream,
        [&](double pct) {
            s.view.progress = pct;
            if (pct - shown >= 1.0) {
                shown = pct;
                s.pump();
            }
        },
        [&] { s.pump(); }, &starts);
}

} // namespace kalvor
