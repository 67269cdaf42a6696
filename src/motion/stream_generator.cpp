#include "motion/stream_generator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "motion/dense_slots.h"
#include "motion/helper_thread.h"
#include "motion/move_plan.h"
#include "motion/slot_loop.h"
#include "sequence/numbers.h"
#include "sequence/step_numbers.h"
#include "sequence/rows.h"

namespace kalvor {

namespace {

// Halves to the even neighbour, as the default rounding mode does. Robots
// and stored streams depend on this exact rule: never round half away.
inline double R(double x)
{
    return std::nearbyint(x);
}

inline int clampByte(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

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

// Fills mv (as constructed, in its place in the plan) with what the move's
// length depends on, and throws every fault a move can have: its slot count,
// moving servos and their end positions.
void planMove(const StepNumbers& P, int k, int code, int ply, int baud, Move& mv)
{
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

    const float L = toSingle(static_cast<double>(mv.S) - mv.m);
    mv.slots = L < 1 ? 1 : static_cast<long long>(std::floor(L));
}

// A time's powers 2 to 5, as pow gives them.
struct Powers {
    double of[6];
    double operator[](int e) const { return of[e]; }
};

// Sequences use a few step times over and over, and eight pow calls cost as
// much as the rest of shaping a move: the last few times' powers are kept,
// on each thread.
Powers powersOf(float t)
{
    struct Entry {
        float t;
        bool set;
        Powers powers;
    };
    constexpr unsigned kEntries = 64;
    thread_local Entry known[kEntries];
    std::uint32_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    Entry& entry = known[(bits ^ (bits >> 11) ^ (bits >> 17)) % kEntries];
    if (!entry.set || std::memcmp(&entry.t, &t, sizeof t) != 0) {
        entry.t = t;
        entry.set = true;
        for (int e = 2; e <= 5; ++e)
            entry.powers.of[e] = std::pow(static_cast<double>(t), e);
    }
    return entry.powers;
}

// The curves of a planned move that starts at column k: never fails.
void shapeMove(const StepNumbers& P, int k, int baud, Move& mv)
{
    const int code = mv.code;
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

    // Code 3: the powers of both times, the same for every servo (the very
    // pow calls, so the same bits).
    struct {
        Powers t1, t2;
    } powers{};
    if (code == 3 && mv.m > 0) {
        powers.t1 = powersOf(t1);
        powers.t2 = powersOf(t2);
    }
    for (int j = 0; j < mv.m; ++j) {
        const int r = mv.servo[j] + 4;
        const int p0 = P(k, r), p1 = P(k + 1, r);
        const int p2 = code == 3 ? P(k + 2, r) : p1;
        const float x0 = static_cast<float>(p0), x1 = static_cast<float>(p1), x2 = static_cast<float>(p2);
        if (code == 1) {
            mv.a0[j] = x0;
            mv.a2[j] = static_cast<double>(x1) - x0;
            mv.a3[j] = mv.a4[j] = 0;
        } else if (code == 2) {
            const double D = toSingle(static_cast<double>(x1) - x0);
            mv.a0[j] = x0;
            mv.a2[j] = toSingle(3.0 * D / (T * T));
            mv.a3[j] = toSingle(-2.0 * D / (T * T * T));
            mv.a4[j] = 0;
        } else {
            const double T2 = t2;
            const double num = powers.t2[3] * (static_cast<double>(x1) - x0) +
                (2.0 * powers.t1[3] - 3.0 * powers.t1[2] * T2) * (static_cast<double>(x2) - x0);
            const double den =
                powers.t1[4] * powers.t2[3] - 2.0 * powers.t1[3] * powers.t2[4] + powers.t1[2] * powers.t2[5];
            const float a4 = toSingle(num / den);
            const float a3 = toSingle(-2.0 * ((static_cast<double>(x2) - x0) + static_cast<double>(a4) * powers.t2[4]) /
                                      powers.t2[3]);
            const float a2 = toSingle(-1.5 * a3 * T2 - 2.0 * static_cast<double>(a4) * powers.t2[2]);
            mv.a0[j] = x0;
            mv.a2[j] = a2;
            mv.a3[j] = a3;
            mv.a4[j] = a4;
        }
    }
    setSlack(mv, baud);
}

Move setupMove(const StepNumbers& P, int k, int code, int ply, int baud)
{
    Move mv;
    planMove(P, k, code, ply, baud, mv);
    shapeMove(P, k, baud, mv);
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

// Roughly how long a move takes to generate, in fillers' time: a servo's
// transition costs some tens of fillers, a slot computed one by one some.
std::uint64_t moveWork(const Move& mv)
{
    const auto slots = static_cast<std::uint64_t>(mv.slots);
    if (sparse(mv))
        return slots + 32 * static_cast<std::uint64_t>(mv.steps);
    return slots * static_cast<std::uint64_t>(2 + mv.m);
}

// Below this much work the second thread costs more than it saves.
constexpr std::uint64_t kSplitWork = 64 * 1024;

// The last runs of a stream split over two threads: this much of the work,
// in runs of kLastRun each, taken by whichever thread is free.
constexpr double kLastRuns = 0.08;
constexpr double kLastRun = 0.04;

// This thread's share of the two first runs (see generateStream).
std::atomic<double> mainShare{0.5};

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

StreamPlan::StreamPlan(const StepNumbers& P, int ply, int baudRate) : StreamPlan(P, ply, baudRate, false) {}

StreamPlan::StreamPlan(const StepNumbers& P, int ply, int baudRate, bool shapeLater)
    : source_(shapeLater ? &P : nullptr), ply_(ply), baud_(baudRate)
{
    if (ply > StepNumbers::kColumns)
        throw StreamError(StreamError::Kind::TooManySteps, StepNumbers::kColumns + 1, "more than 500 columns");
    // At most one move per column: the plans are never moved as they grow.
    const auto columns = static_cast<std::size_t>(std::max(ply, 1));
    moves_.reserve(columns);
    starts_.reserve(columns);
    offsets_.reserve(columns + 1);
    offsets_.push_back(0);
    for (int k = 1; k < ply;) {
        const int code = P(k, kInRow);
        if (code != 1 && code != 2 && code != 3) {
            // No move starts here (a stray middle column): go on.
            ++k;
            continue;
        }
        Move& move = moves_.emplace_back(); // no reallocation: reserved above
        try {
            planMove(P, k, code, ply, baudRate, move);
            if (!shapeLater)
                shapeMove(P, k, baudRate, move);
        } catch (...) {
            moves_.pop_back();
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

const StreamPlan::Move& StreamPlan::move(std::size_t index) const
{
    return moves_.at(index);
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

// mv is move i of those writer writes.
unsigned char* generateMove(SlotCommandWriter& writer, std::size_t i, const Move& mv, int baud, unsigned char* p,
                            long long& budget, const std::function<void()>& tick)
{
    // Passing over fillers pays where they fill most slots.
    p = sparse(mv) ? writer.write(i, p, budget, tick) : writeDenseSlotCommands(mv, baud, p, budget, tick);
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
    SlotCommandWriter writer(moves_.data() + first, last - first, baud_);
    for (std::size_t i = first; i < last; ++i) {
        if (done)
            *done = i;
        if (progress)
            progress(static_cast<double>(starts_[i]) / ply_ * 100.0);
        p = generateMove(writer, i - first, moves_[i], baud_, p, budget, tick);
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

void StreamPlan::shapeMoves(std::size_t first, std::size_t last)
{
    if (source_)
        for (std::size_t i = first; i < last; ++i)
            shapeMove(*source_, starts_[i], baud_, moves_[i]);
}

namespace {

// Writes a stream of known length after what out holds, through write(begin),
// which returns how much it wrote. Where the library allows, the room is
// not cleared first: the generator writes every byte of it, and clearing
// 100 KB costs as much as a tenth of generating it (more where another
// thread writes half of it).
template <class Write> void appendStream(std::string& out, std::size_t length, const Write& write)
{
    const std::size_t base = out.size();
#if defined(__cpp_lib_string_resize_and_overwrite)
    // Two bytes more, so that a caller can add a line end without a copy.
    out.resize_and_overwrite(base + length + 2, [&](char* data, std::size_t) {
        preferLargePages(data + base, length);
        return base + write(data + base);
    });
#else
    out.reserve(base + length + 2);
    preferLargePages(out.data() + base, length);
    out.resize(base + length);
    out.resize(base + write(out.data() + base));
#endif
}

} // namespace

void generateStream(const StepNumbers& P, int ply, int baudRate, std::string& out,
                    const std::function<void(double)>& progress, const std::function<void()>& tick)
{
    // Plan every move first: the stream's length is then known and written
    // straight into place. A move that cannot be generated ends the plan; the
    // moves before it are still written, then the fault is passed on. The
    // curves are worked out by the thread that generates the move.
    StreamPlan plan(P, ply, baudRate, true);
    const std::size_t total = static_cast<std::size_t>(plan.bytes());

    // A stream of some length is generated on two threads, in runs of moves:
    // the first for this thread, the second for the helper, then short runs
    // for whichever is done first. The two first runs are shared out by how
    // fast each thread went last time (the two processors need not be alike),
    // so that each thread mostly writes where it wrote last time, in lines
    // already in its own cache. The window's callbacks stay on this thread,
    // with its runs.
    std::vector<std::size_t> runs{0};
    std::uint64_t work = 0;
    for (const Move& mv : plan.moves_)
        work += moveWork(mv);
    const double share = mainShare.load(std::memory_order_relaxed);
    if (plan.moves() > 1 && work > kSplitWork) {
        std::vector<double> ends{share * (1 - kLastRuns), 1 - kLastRuns};
        for (double at = 1 - kLastRuns + kLastRun; at < 1 - kLastRun / 2; at += kLastRun)
            ends.push_back(at);
        std::uint64_t sum = 0;
        std::size_t e = 0;
        for (std::size_t i = 0; i + 1 < plan.moves() && e < ends.size(); ++i) {
            sum += moveWork(plan.moves_[i]);
            if (static_cast<double>(sum) >= ends[e] * static_cast<double>(work)) {
                runs.push_back(i + 1);
                while (e < ends.size() && static_cast<double>(sum) >= ends[e] * static_cast<double>(work))
                    ++e;
            }
        }
    }
    runs.push_back(plan.moves());
    const std::size_t runCount = runs.size() - 1;

    // A run ends where generation fails, on either thread: only the moves
    // before the first that failed are kept, and its failure passed on, once
    // the stream is in place.
    struct Failure {
        std::size_t move = std::numeric_limits<std::size_t>::max();
        std::exception_ptr error;
    };
    std::unique_ptr<std::atomic<bool>[]> taken(new std::atomic<bool>[runCount]);
    for (std::size_t r = 0; r < runCount; ++r)
        taken[r].store(false, std::memory_order_relaxed);
    // The first move known to fail: a run from there on is not begun, but
    // every run before it is, so that the moves kept are all written (the
    // helper's first run may be left to this thread until after the short
    // runs that follow it).
    std::atomic<std::size_t> failedAt{std::numeric_limits<std::size_t>::max()};
    const std::function<void(double)> noProgress;
    const std::function<void()> noTick;
    // Generates run r unless the other thread has taken it. Says whether it
    // did, and the time it took in firstTime when asked.
    auto take = [&](std::size_t r, char* begin, bool here, Failure& failure, double* firstTime) {
        if (r >= runCount || runs[r] >= failedAt.load(std::memory_order_relaxed) || taken[r].exchange(true))
            return false;
        const auto began = std::chrono::steady_clock::now();
        const std::size_t first = runs[r], last = runs[r + 1];
        std::size_t done = first;
        try {
            plan.shapeMoves(first, last);
            // Out of memory for its list, say.
            plan.generateMoves(first, last, begin + plan.offsetOf(first), here ? progress : noProgress,
                               here ? tick : noTick, &done);
        } catch (...) {
            if (done < failure.move)
                failure = {done, std::current_exception()};
            for (std::size_t at = failedAt.load(std::memory_order_relaxed);
                 done < at && !failedAt.compare_exchange_weak(at, done, std::memory_order_relaxed);) {
            }
            return false;
        }
        if (firstTime)
            *firstTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        return true;
    };
    // Each thread its own first run, then the short ones, then the other's
    // first run should the other thread not have begun it.
    auto takeRuns = [&](std::size_t own, char* begin, bool here, Failure& failure, double& ownTime) {
        take(own, begin, here, failure, &ownTime);
        for (std::size_t r = 2; r < runCount; ++r)
            take(r, begin, here, failure, nullptr);
        take(1 - own, begin, here, failure, nullptr);
    };
    Failure mine, helpers;
    double mineTime = 0, helpersTime = 0;
    appendStream(out, total, [&](char* begin) -> std::size_t {
        bool helped = false;
        // The job holds one pointer, so that it fits in the function object
        // itself: memory taken here and given back on the helper's thread
        // costs more than handing the job over.
        const auto helperRuns = [&] { takeRuns(1, begin, false, helpers, helpersTime); };
        try {
            if (runCount > 1)
                helped = HelperThread::instance().start([job = &helperRuns] { (*job)(); });
        } catch (const std::bad_alloc&) {
            // No room for the job: this thread takes every run.
        }
        takeRuns(0, begin, true, mine, mineTime);
        // Once every run is taken, a helper that has not woken yet is not
        // waited for.
        if (helped)
            HelperThread::instance().finishOrTakeBack();
        if (helpers.move < mine.move)
            mine = helpers;
        return mine.error ? static_cast<std::size_t>(plan.offsetOf(mine.move)) : total;
    });
    // Both first runs done, each by its own thread: the share that would
    // have had them end together, taken in part.
    if (mineTime > 0 && helpersTime > 0) {
        auto workBetween = [&](std::size_t first, std::size_t last) {
            std::uint64_t sum = 0;
            for (std::size_t i = first; i < last; ++i)
                sum += moveWork(plan.moves_[i]);
            return static_cast<double>(sum);
        };
        const double mineWork = workBetween(runs[0], runs[1]), helpersWork = workBetween(runs[1], runs[2]);
        const double mineSpeed = mineWork / mineTime, helpersSpeed = helpersWork / helpersTime;
        const double even = mineSpeed / (mineSpeed + helpersSpeed);
        mainShare.store(std::clamp(0.7 * share + 0.3 * even, 0.2, 0.8), std::memory_order_relaxed);
    }
    if (mine.error)
        std::rethrow_exception(mine.error);
    plan.rethrowFault();
}

} // namespace kalvor
