#include "motion/slot_loop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "motion/transition_lanes.h"

namespace kalvor {

namespace {

bool lanesWanted = true;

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
// Room in the list for each servo: for a window, a carried transition, one
// per slot and the end mark; short moves listed together share it.
constexpr int kServoRoom = kWindow + 2;
// A piece of a zone holds about this many transitions; more pieces walked
// side by side keep the processor busier, each costs a start.
constexpr double kTransitionsPerPiece = 24;
// Zones are cut into pieces while fewer walks than this are planned; every
// zone after that is walked whole, so the walks never run out.
constexpr int kSplitWalks = kServos * ServoCurve<1>::kMaxZones;
constexpr int kMaxWalks = 2 * kSplitWalks;

// Several moves are listed together: the walks of all of them run side by
// side, so that the processor always has enough of them at hand, even at
// the end of a move where only its longest walks would be left.
constexpr int kMaxSegments = SlotCommandWriter::kMaxListedAhead;

// The lists of the moving servos' transitions in segments of slots (a
// window of a move, or a whole short move), every servo's run in a segment
// ending in a mark one slot past it. Segments are added, then listed all at
// once.
template <int Code> class TransitionLists {
public:
    void clear()
    {
        walkCount_ = 0;
        segments_ = 0;
        entries_ = 0;
    }

    // Adds slots [w0, w1] of the move's curves, after the segments already
    // added. A servo with a position still to send from before w0
    // (carried[j] >= 0, or carried empty) starts with it at w0. Returns the
    // segment, or -1 when there is no room left for it.
    int add(const StreamPlan::Move& mv, int baud, long long w0, long long w1, const int* carried)
    {
        const long long entries = w1 - w0 + 1 + 2; // a carried transition, one per slot, the end mark
        if (segments_ == kMaxSegments || entries_ + entries > kServoRoom)
            return -1;
        ServoCurve<Code>* const curves = curves_[segments_];
        int zonesNeeded = 0;
        for (int j = 0; j < mv.m; ++j) {
            curves[j].start(mv, j, baud);
            long long zoneStart = 1;
            for (int z = 0; z < curves[j].zones(); ++z) {
                zonesNeeded += std::max(zoneStart, w0) <= std::min(curves[j].zoneEnd(z), w1);
                zoneStart = curves[j].zoneEnd(z) + 1;
            }
        }
        if (walkCount_ + zonesNeeded > kMaxWalks)
            return -1;
        if (!room_)
            room_.reset(new Transition[static_cast<std::size_t>(kServos) * kServoRoom]); // not cleared: see kWindow

        Segment& segment = segment_[segments_];
        segment.m = mv.m;
        segment.w1 = w1;
        segment.start = static_cast<int>(entries_);
        for (int j = 0; j < mv.m; ++j) {
            segment.firstWalk[j] = walkCount_;
            Transition* base = room_.get() + j * kServoRoom + segment.start;
            segment.carried[j] = carried && carried[j] >= 0;
            if (segment.carried[j])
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
                    pieces = std::max(1, std::min(pieces, kSplitWalks - walkCount_));
                }
                const long long length = to - from + 1;
                for (int k = 0; k < pieces; ++k) {
                    const long long a = from + length * k / pieces, b = from + length * (k + 1) / pieces - 1;
                    const int before = a == 1 ? curve.first() : curve.exact(a - 1);
                    walks_[walkCount_].start(curve, a, b, dir, a > zoneFirst, before, base + (a - w0));
                    ++walkCount_;
                }
            }
        }
        segment.firstWalk[mv.m] = walkCount_;
        entries_ += entries;
        return segments_++;
    }

    // Lists every segment added.
    void run()
    {
        beginRun();
        while (stepRun()) {
        }
        endRun();
    }

    // run() in three parts, so that the walks of lists of other curves can
    // be stepped in between: a list whose walks are nearly done leaves the
    // processor too little to do.
    void beginRun()
    {
        aloneCount_ = 0;
        inLanes_ = false;
#if KALVOR_LANES
        if (lanesWanted && vectorLanesAvailable() && walkCount_ > 0) {
            lanes_.begin(walks_, walkCount_, alone_);
            inLanes_ = true;
            return;
        }
#endif
        for (int k = 0; k < walkCount_; ++k)
            alone_[aloneCount_++] = k;
    }

    bool stepRun()
    {
#if KALVOR_LANES
        if (inLanes_) {
            inLanes_ = lanes_.step();
            // The walks the lanes give back, whose quick steps keep failing,
            // go one at a time.
            if (!inLanes_)
                aloneCount_ = lanes_.givenBack();
            return inLanes_;
        }
#endif
        return false;
    }

    void endRun()
    {
        walkAlone();

        // Each servo's pieces one after the other, then the end mark.
        for (int g = 0; g < segments_; ++g) {
            const Segment& segment = segment_[g];
            for (int j = 0; j < segment.m; ++j) {
                Transition* const start = room_.get() + j * kServoRoom + segment.start;
                Transition* end = start + (segment.carried[j] ? 1 : 0);
                for (int k = segment.firstWalk[j]; k < segment.firstWalk[j + 1]; ++k) {
                    const TransitionWalk<Code>& walk = walks_[k];
                    if (walk.out() != end)
                        std::memmove(end, walk.out(), sizeof(Transition) * static_cast<std::size_t>(walk.count()));
                    end += walk.count();
                }
                *end = {static_cast<int>(segment.w1 + 1), 0};
            }
        }
    }

    const Transition* servo(int segment, int j) const { return room_.get() + j * kServoRoom + segment_[segment].start; }

private:
    // The walks going alone, side by side: one step of each in turn, until
    // all end.
    void walkAlone()
    {
        while (aloneCount_ > 0)
            for (int k = 0; k < aloneCount_;) {
                TransitionWalk<Code>& walk = walks_[alone_[k]];
                if (walk.quickStep() || walk.step())
                    ++k;
                else
                    alone_[k] = alone_[--aloneCount_];
            }
    }

    struct Segment {
        int m;
        long long w1;
        int start; // its first entry in every servo's room
        bool carried[kServos];
        int firstWalk[kServos + 1];
    };
    std::unique_ptr<Transition[]> room_;
    ServoCurve<Code> curves_[kMaxSegments][kServos];
    Segment segment_[kMaxSegments];
    TransitionWalk<Code> walks_[kMaxWalks];
#if KALVOR_LANES
    TransitionLanes<Code> lanes_;
#endif
    bool inLanes_ = false;
    int alone_[kMaxWalks]; // walks to walk one at a time
    int aloneCount_ = 0;
    int walkCount_ = 0;
    int segments_ = 0;
    long long entries_ = 0;
};

// Within a pass the slot number moves on with every command, so a servo
// later in row order is computed for a later slot. Each servo is due from
// the next slot at which its rounded position moves; until the soonest of
// those every pass changes nothing, so those slots are fillers. At a slot
// where some servos are due, the pass takes the first of them from where it
// stands; a due servo whose position is back at what it sent (it came back
// near a rounding edge) is passed over.
//
// listWindow(w0, w1, carried, next) lists slots [w0, w1] (unless they are
// listed already) and points next[i] at servo i's list.
template <class ListWindow>
unsigned char* slotLoop(const StreamPlan::Move& mv, unsigned char* p, long long& budget,
                        const std::function<void()>& tick, const ListWindow& listWindow)
{
    const int m = mv.m;
    const long long slots = mv.slots;
    const unsigned char* const limit = p + 3 * (slots + m); // the move's bytes, closing commands included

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
        listWindow(w0, w1, carried, next);
        for (int i = 0; i < m; ++i)
            due[i] = next[i]->slot;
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

bool useVectorLanes(bool wanted)
{
    lanesWanted = wanted;
    return wanted && vectorLanesAvailable();
}

// This thread's lists, one for each kind of curve; a writer made while
// another is at work on the thread (from one of its callbacks) gets its own.
struct SlotCommandWriter::Lists {
    TransitionLists<1> line;
    TransitionLists<2> cubic;
    TransitionLists<3> quartic;
    bool inUse = false;

    template <int Code> TransitionLists<Code>& of()
    {
        if constexpr (Code == 1)
            return line;
        else if constexpr (Code == 2)
            return cubic;
        else
            return quartic;
    }
};

namespace {

thread_local SlotCommandWriter::Lists threadLists;

// A move listed whole, with others, before its turn comes.
bool listedAhead(const StreamPlan::Move& mv)
{
    return mv.slots <= kWindow;
}

} // namespace

SlotCommandWriter::SlotCommandWriter(const StreamPlan::Move* moves, std::size_t count, int baud)
    : moves_(moves), count_(count), baud_(baud)
{
    if (threadLists.inUse) {
        own_ = std::make_unique<Lists>();
        lists_ = own_.get();
    } else {
        lists_ = &threadLists;
    }
    lists_->inUse = true;
}

SlotCommandWriter::~SlotCommandWriter()
{
    lists_->inUse = false;
}

void SlotCommandWriter::listFrom(std::size_t i)
{
    lists_->line.clear();
    lists_->cubic.clear();
    lists_->quartic.clear();
    std::size_t j = i;
    for (; j < count_ && j - i < kMaxSegments; ++j) {
        const StreamPlan::Move& mv = moves_[j];
        if (!sparse(mv) || !listedAhead(mv))
            break;
        int segment;
        switch (mv.code) {
        case 1: segment = lists_->line.add(mv, baud_, 1, mv.slots, nullptr); break;
        case 2: segment = lists_->cubic.add(mv, baud_, 1, mv.slots, nullptr); break;
        default: segment = lists_->quartic.add(mv, baud_, 1, mv.slots, nullptr); break;
        }
        if (segment < 0)
            break;
        segment_[j - i] = segment;
    }
    // The three lists' walks side by side. Lists with nothing added list
    // nothing.
    lists_->line.beginRun();
    lists_->cubic.beginRun();
    lists_->quartic.beginRun();
    for (bool any = true; any;)
        any = lists_->line.stepRun() | lists_->cubic.stepRun() | lists_->quartic.stepRun();
    lists_->line.endRun();
    lists_->cubic.endRun();
    lists_->quartic.endRun();
    listedFrom_ = i;
    listedTo_ = j;
}

template <int Code>
unsigned char* SlotCommandWriter::writeMove(std::size_t i, unsigned char* p, long long& budget,
                                            const std::function<void()>& tick)
{
    const StreamPlan::Move& mv = moves_[i];
    TransitionLists<Code>& lists = lists_->of<Code>();
    if (listedAhead(mv)) {
        if (i < listedFrom_ || i >= listedTo_)
            listFrom(i);
        const int segment = segment_[i - listedFrom_];
        return slotLoop(mv, p, budget, tick, [&](long long, long long, const int*, const Transition** next) {
            for (int j = 0; j < mv.m; ++j)
                next[j] = lists.servo(segment, j);
        });
    }
    // A long move, a window at a time: the lists listed ahead are gone.
    listedFrom_ = listedTo_ = 0;
    return slotLoop(mv, p, budget, tick, [&](long long w0, long long w1, const int* carried, const Transition** next) {
        lists.clear();
        const int segment = lists.add(mv, baud_, w0, w1, carried);
        lists.run();
        for (int j = 0; j < mv.m; ++j)
            next[j] = lists.servo(segment, j);
    });
}

unsigned char* SlotCommandWriter::write(std::size_t i, unsigned char* p, long long& budget,
                                        const std::function<void()>& tick)
{
    switch (moves_[i].code) {
    case 1: return writeMove<1>(i, p, budget, tick);
    case 2: return writeMove<2>(i, p, budget, tick);
    default: return writeMove<3>(i, p, budget, tick);
    }
}

} // namespace kalvor
