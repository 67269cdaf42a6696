#include "motion/slot_loop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "motion/transition_walk.h"

namespace kalvor {

namespace {

// Sixteen filler commands for every position the filler can carry.
struct FillerBlocks {
    static constexpr int kBytes = 48;
    unsigned char block[256][kBytes];
    constexpr FillerBlocks() : block{}
    {
        for (int position = 0; position < 256; ++position)
            for (int i = 0; i < kBytes; i += 3) {
                block[position][i] = 255;
                block[position][i + 1] = 0;
                block[position][i + 2] = static_cast<unsigned char>(position);
            }
    }
};
constexpr FillerBlocks kFillerBlocks;

// count fillers at p, sixteen at a time. The bytes up to limit belong to the
// move, which writes them later in any case, so the last block may run over.
unsigned char* putFillers(unsigned char* p, long long count, unsigned char position, const unsigned char* limit)
{
    constexpr int kBytes = FillerBlocks::kBytes;
    const unsigned char* const pattern = kFillerBlocks.block[position];
    unsigned char* const end = p + 3 * count;
    for (; end - p >= kBytes; p += kBytes)
        std::memcpy(p, pattern, kBytes);
    if (limit - p >= kBytes) {
        std::memcpy(p, pattern, kBytes);
        return end;
    }
    for (; p < end; p += 3)
        std::memcpy(p, pattern, 3);
    return p;
}

// The slot loop lists the servos' transitions a window of slots at a time,
// so that the list stays bounded whatever the move's length (4 MB of room,
// of which only what is written is ever touched), while the longest moves
// need only a few windows, each of which costs the walks a start.
constexpr int kWindow = 1 << 16;
// Room in the list for each servo: a carried transition, one per slot of the
// window, and the end mark.
constexpr int kServoRoom = kWindow + 2;
// A piece of a zone holds about this many transitions; more pieces walked
// side by side keep the processor busier, each costs a start.
constexpr double kTransitionsPerPiece = 12;
// Zones are cut into pieces while fewer walks than this are planned; every
// zone after that is walked whole, so the walks never run out.
constexpr int kSplitWalks = kServos * ServoCurve<1>::kMaxZones;
constexpr int kMaxWalks = 2 * kSplitWalks;

// The list of each moving servo's transitions in a window, every servo's
// run ending in a mark one slot past the window.
template <int Code> class WindowTransitions {
public:
    const Transition* servo(int j) const { return list_.get() + j * kServoRoom; }

    // Lists slots [w0, w1] of the m curves. A servo with a position still
    // to send from before the window (carried[j] >= 0) starts with it at w0.
    void list(const ServoCurve<Code>* curves, int m, long long w0, long long w1, const int* carried)
    {
        if (!list_)
            list_.reset(new Transition[static_cast<std::size_t>(kServos) * kServoRoom]); // not cleared: see kWindow
        int walks = 0;
        int firstWalk[kServos + 1];
        for (int j = 0; j < m; ++j) {
            firstWalk[j] = walks;
            Transition* base = list_.get() + j * kServoRoom;
            if (carried[j] >= 0)
                *base++ = {static_cast<int>(w0), carried[j]};
            const ServoCurve<Code>& curve = curves[j];
            long long zoneStart = 1;
            for (int z = 0; z < curve.zones(); ++z) {
                const long long zoneEnd = curve.zoneEnd(z);
                const long long zoneFirst = zoneStart;
                const long long from = std::max(zoneFirst, w0), to = std::min(zoneEnd, w1);
                zoneStart = zoneEnd + 1;
                if (from > to)
                    continue;
                const int dir = curve.zoneDirection(z);
                int pieces = 1;
                if (dir != 0) {
                    const double travel =
                        std::fabs(curve.approx(static_cast<double>(to)) - curve.approx(static_cast<double>(from - 1)));
                    pieces = static_cast<int>(std::min(travel / kTransitionsPerPiece, 8.0)) + 1;
                    pieces = static_cast<int>(std::min<long long>(pieces, to - from + 1));
                    pieces = std::max(1, std::min(pieces, kSplitWalks - walks));
                }
                const long long length = to - from + 1;
                for (int k = 0; k < pieces; ++k) {
                    const long long a = from + length * k / pieces, b = from + length * (k + 1) / pieces - 1;
                    const int before = a == 1 ? curve.first() : curve.exact(a - 1);
                    walks_[walks].start(curve, a, b, dir, a > zoneFirst, before, base + (a - w0));
                    ++walks;
                }
            }
        }
        firstWalk[m] = walks;

        // Side by side, one step of each walk in turn.
        int active[kMaxWalks];
        int running = walks;
        for (int k = 0; k < walks; ++k)
            active[k] = k;
        while (running > 0)
            for (int k = 0; k < running;) {
                TransitionWalk<Code>& walk = walks_[active[k]];
                if (walk.quickStep() || walk.step())
                    ++k;
                else
                    active[k] = active[--running];
            }

        // Each servo's pieces one after the other, then the end mark.
        for (int j = 0; j < m; ++j) {
            Transition* const start = list_.get() + j * kServoRoom;
            Transition* end = start + (carried[j] >= 0 ? 1 : 0);
            for (int k = firstWalk[j]; k < firstWalk[j + 1]; ++k) {
                const TransitionWalk<Code>& walk = walks_[k];
                if (walk.out() != end)
                    std::memmove(end, walk.out(), sizeof(Transition) * static_cast<std::size_t>(walk.count()));
                end += walk.count();
            }
            *end = {static_cast<int>(w1 + 1), 0};
        }
    }

private:
    std::unique_ptr<Transition[]> list_;
    TransitionWalk<Code> walks_[kMaxWalks];
};

// Within a pass the slot number moves on with every command, so a servo
// later in row order is computed for a later slot. Each servo is due from
// the next slot at which its rounded position moves; until the soonest of
// those every pass changes nothing, so those slots are fillers. At a slot
// where some servos are due, the pass takes the first of them from where it
// stands; a due servo whose position is back at what it sent (it came back
// near a rounding edge) is passed over.
template <int Code>
unsigned char* slotLoop(const StreamPlan::Move& mv, int baud, unsigned char* p, long long& budget,
                        const std::function<void()>& tick)
{
    const int m = mv.m;
    const long long slots = mv.slots;
    const unsigned char* const limit = p + 3 * (slots + m); // the move's bytes, closing commands included
    ServoCurve<Code> curves[kServos];
    for (int i = 0; i < m; ++i)
        curves[i].start(mv, i, baud);
    thread_local WindowTransitions<Code> window;

    const Transition* next[kServos]; // each servo's next transition
    int sent[kServos];
    int carried[kServos];
    long long due[kServos]; // next[i]->slot, at hand
    std::fill(due, due + kServos, slots + 1);
    for (int i = 0; i < m; ++i) {
        sent[i] = mv.first[i];
        carried[i] = -1;
    }
    const auto standing4 = static_cast<unsigned char>(mv.standing4);
    auto filler = [&] { return mv.row4Moving ? static_cast<unsigned char>(sent[0]) : standing4; };
    // The tick is due once the move's bytes reach tickAt. It is looked at
    // after fillers only: a move's commands between two runs of fillers are
    // at most the few thousand edges its servos cross.
    const unsigned char* const start = p;
    long long tickAt = 3 * std::max(budget, 1LL);

    int pass = 0; // next servo of the pass; 0 or m: a fresh pass
    long long n = 1;
    for (long long w0 = 1; w0 <= slots; w0 += kWindow) {
        const long long w1 = std::min(slots, w0 + kWindow - 1);
        window.list(curves, m, w0, w1, carried);
        for (int i = 0; i < m; ++i) {
            next[i] = window.servo(i);
            due[i] = next[i]->slot;
        }
        while (n <= w1) {
            // The soonest due, and the first servo due then.
            int i = 0;
            long long soonest = due[0];
            for (int k = 1; k < m; ++k)
                if (due[k] < soonest) {
                    soonest = due[k];
                    i = k;
                }
            if (soonest > n) {
                // None due: fillers up to the soonest transition. Servo row 4
                // stands where it was last sent (or at its standing position)
                // in every filler. The pass then starts afresh with servo i.
                const long long run = std::min(soonest, w1 + 1) - n;
                p = putFillers(p, run, filler(), limit);
                n += run;
                pass = 0;
                if (p - start >= tickAt) {
                    tickAt = p - start + 3 * kTickEvery;
                    if (tick)
                        tick();
                }
                if (n > w1)
                    break;
            } else {
                // Some are due: the first from where the pass stands, round
                // to its start.
                i = -1;
                for (int k = pass; k < m; ++k)
                    if (due[k] <= n) {
                        i = k;
                        break;
                    }
                if (i < 0)
                    for (int k = 0;; ++k)
                        if (due[k] <= n) {
                            i = k;
                            break;
                        }
            }
            // The position at slot n: the last transition up to it.
            const Transition* t = next[i];
            int value;
            do
                value = (t++)->value;
            while (t->slot <= n);
            next[i] = t;
            due[i] = t->slot;
            if (value == sent[i])
                continue;
            p[0] = 255;
            p[1] = static_cast<unsigned char>(mv.servo[i]);
            p[2] = static_cast<unsigned char>(value);
            p += 3;
            sent[i] = value;
            pass = i + 1;
            ++n;
        }
        // A servo still due at the window's end carries its position into
        // the next window.
        for (int i = 0; i < m; ++i) {
            carried[i] = -1;
            if (due[i] <= w1) {
                const Transition* t = next[i];
                while (t->slot <= w1)
                    carried[i] = (t++)->value;
            }
        }
    }
    budget = (tickAt - (p - start)) / 3;
    return p;
}

} // namespace

unsigned char* writeSlotCommands(const StreamPlan::Move& mv, int baud, unsigned char* p, long long& budget,
                                 const std::function<void()>& tick)
{
    switch (mv.code) {
    case 1: return slotLoop<1>(mv, baud, p, budget, tick);
    case 2: return slotLoop<2>(mv, baud, p, budget, tick);
    default: return slotLoop<3>(mv, baud, p, budget, tick);
    }
}

} // namespace kalvor
