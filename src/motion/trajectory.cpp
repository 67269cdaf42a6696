/*
 * Builds and queries the drawing of a sequence's servo trajectories. update compares the robot
 * settings and the sequence text with what it saw last, and on a change parses the grid and calls
 * build. build walks the columns as the generator does and traces each distinct move, reusing
 * cached traces and tracing new ones on several threads. It then lays the moves end to end by slot
 * offset and collects warnings. The query methods read that layout, and envelope and heldAt replay
 * a move's byte stream, cached in streams_, when finer detail is needed.
 */
#include "motion/trajectory.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <atomic>
#include <mutex>
#include <thread>

#include "motion/trajectory_curve.h"
#include "robot/robot.h"
#include "robot/servo_units.h"
#include "sequence/numbers.h"
#include "sequence/step_numbers.h"

namespace kalvor {

namespace {

// Index kFastClass - 1 into a row's velocity array is the velocity kept as fastVelocity_ for the
// speed warnings.
constexpr int kFastClass = 4;
// The sent position may stray this far from the curve before the line
// counts as too slow for the motion.
constexpr double kLagTolerance = 2.0;
// 4 MiB of cached move streams; past it, streamOf drops the whole cache.
constexpr std::size_t kStreamCacheBytes = 4u << 20;

int clampByte(int v)
{
    return std::clamp(v, 0, 255);
}

std::string fixed(double v, int decimals)
{
    char buf[64];
    // Fixed notation with the given decimals, for example fixed(3.14159, 2) gives "3.14".
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

std::string failureText(const StreamError& e)
{
    // The block column is shown to the user as the step number.
    const std::string step = formatInt(e.col);
    switch (e.kind) {
    case StreamError::Kind::NotANumber: return "step " + step + " has a value that is not a number: " + e.what();
    case StreamError::Kind::TooManySteps: return "the sequence has more than 500 steps";
    case StreamError::Kind::MoveTooLong: return "the 3-point move at step " + step + " is too long";
    case StreamError::Kind::NoEndStep: return "the 3-point move at step " + step + " has no end step";
    case StreamError::Kind::BadBaudRate: return "the baud rate is 0";
    }
    // Reached only for a kind that the switch does not list.
    return "the sequence cannot be generated";
}

// Traces the moves not seen before, on every core when there are many.
std::vector<std::shared_ptr<const MoveTrace>> traceAll(const std::vector<MoveKey>& keys)
{
    // One entry per key, filled by index, so results keep the keys' order whichever thread traced
    // them.
    std::vector<std::shared_ptr<const MoveTrace>> out(keys.size());
    std::exception_ptr fault;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Fewer than 8 keys are traced on the calling thread alone; otherwise one worker per core, but
    // never more than one per key.
    const std::size_t workers = keys.size() >= 8 ? std::min<std::size_t>(cores, keys.size()) : 1;
    std::atomic<std::size_t> next{0};
    std::mutex faultLock;
    auto work = [&] {
        // Each worker claims the next index with an atomic increment, so each key is taken by one
        // worker only.
        for (std::size_t i; (i = next++) < keys.size();) {
            try {
                out[i] = traceMove(keys[i]);
            } catch (...) {
                // The lock guards fault; after all threads join, the error stored last is
                // rethrown.
                std::lock_guard<std::mutex> lock(faultLock);
                fault = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t w = 1; w < workers; ++w)
        threads.emplace_back(work);
    // The calling thread works as well, so only workers - 1 extra threads are started.
    work();
    for (auto& t : threads)
        t.join();
    // Rethrown only after every thread has joined, so no thread is still writing to out.
    if (fault)
        std::rethrow_exception(fault);
    return out;
}

} // namespace

// Empties moves, column slots, warnings and the total, so every query sees an empty drawing;
// revision_ advances as after a build.
void Trajectory::fail(const std::string& reason)
{
    failure_ = "Cannot draw the trajectories: " + reason + ".";
    moves_.clear();
    colSlot_.clear();
    warnings_.clear();
    total_ = 0;
    ++revision_;
}

bool Trajectory::update(int steps, const std::string& sequenceBlock, const Robot& robot)
{
    // Everything besides the sequence that the drawing depends on.
    std::string seen = std::to_string(robot.baudRate);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        seen += ',' + std::to_string(robot.atRow(r).lower) + ',' + std::to_string(robot.atRow(r).upper) + ',' +
            std::to_string(robot.atRow(r).velocity[kFastClass - 1]) + ',' + robot.atRow(r).caption + '\0';
    }
    // With nothing changed there is no rebuild, and false reports that the drawing is as before.
    if (steps == stepsSeen_ && sequenceBlock == blockSeen_ && seen == settingsSeen_)
        return false;
    stepsSeen_ = steps;
    blockSeen_ = sequenceBlock;
    settingsSeen_ = seen;

    for (int k = 0; k < kServoCount; ++k) {
        const int r = k + kFirstServoRow;
        const std::string& caption = robot.atRow(r).caption;
        // An empty caption gets a numbered name: servo index 0 becomes "Servo 1".
        names_[k] = caption.empty() ? "Servo " + std::to_string(k + 1) : caption;
        const int lower = robot.atRow(r).lower, upper = robot.atRow(r).upper;
        // All zero is a configuration that gave no limits.
        limits_[k] =
            (lower == 0 && upper == 0) || lower > upper ? std::array<int, 2>{1, 0} : std::array<int, 2>{lower, upper};
        fastVelocity_[k] = robot.atRow(r).velocity[kFastClass - 1];
    }

    StepNumbers P;
    try {
        parseGridBlock(sequenceBlock, P);
    } catch (const GridBlockError& e) {
        // An Index error means the grid has more columns than a block holds.
        fail(e.kind == GridBlockError::Kind::Index ? "the sequence has more than 500 steps" : notANumberText(e));
        return true;
    }
    // Returns true even when build fails, because the failure message is new content to show.
    build(P, steps, robot.baudRate);
    return true;
}

void Trajectory::build(const StepNumbers& P, int steps, int baud)
{
    // The message is cleared first, so a rebuild that succeeds shows none.
    failure_.clear();
    baud_ = baud;
    steps_ = steps;
    if (baud <= 0) {
        fail("the baud rate is " + std::to_string(baud));
        return;
    }
    if (steps > StepNumbers::kColumns) {
        fail("the sequence has more than 500 steps");
        return;
    }
    for (int s = 0; s < kServoCount; ++s)
        initial_[s] = clampByte(P(1, s + 4));

    // The generator's walk over the columns: which moves, in which order.
    std::vector<Move> moves;
    std::vector<MoveKey> keys;
    try {
        // Same walk as StreamPlan: codes 1..3 start a move, and code 3 spans two more columns.
        for (int k = 1; k < steps;) {
            const int code = P(k, 1);
            if (code != 1 && code != 2 && code != 3) {
                ++k;
                continue;
            }
            // The result is unused; the call only throws the StreamError generation would, so the
            // drawing fails where generation fails.
            moveCurve(P, k, steps, baud); // refuses what generation refuses
            Move m;
            m.firstCol = k;
            m.lastCol = k + (code == 3 ? 2 : 1);
            moves.push_back(m);
            keys.push_back(moveKey(P, k, baud));
            k = m.lastCol;
        }
    } catch (const StreamError& e) {
        fail(failureText(e));
        return;
    }

    std::vector<MoveKey> missing;
    // Only distinct uncached keys are traced, so a move repeated in the sequence is traced once.
    for (const MoveKey& key : keys)
        if (!cache_.count(key) && std::find(missing.begin(), missing.end(), key) == missing.end())
            missing.push_back(key);
    try {
        const auto traced = traceAll(missing);
        for (std::size_t i = 0; i < missing.size(); ++i)
            cache_[missing[i]] = traced[i];
    } catch (const StreamError& e) {
        fail(failureText(e));
        return;
    }

    // Lay the moves end to end; keep only the traces in use.
    std::unordered_map<MoveKey, std::shared_ptr<const MoveTrace>, MoveKeyHash> used;
    // Indexed by column from 1; index 0 stays 0.
    colSlot_.assign(static_cast<std::size_t>(steps) + 2, 0.0);
    long long offset = 0;
    std::array<int, kServoCount> held = initial_;
    int col = 1;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        Move& m = moves[i];
        for (; col < m.firstCol; ++col)
            colSlot_[col] = static_cast<double>(offset); // no move starts here
        m.trace = cache_.at(keys[i]);
        used[keys[i]] = m.trace;
        m.offset = offset;
        // entry is each servo's held position as the move starts, carried over from the moves
        // before.
        m.entry = held;
        const MoveTrace& t = *m.trace;
        colSlot_[m.firstCol] = static_cast<double>(offset);
        if (t.key.code == 3)
            colSlot_[m.firstCol + 1] =
                static_cast<double>(offset) + std::min(curveMiddleSlot(t.curve, baud), static_cast<double>(t.commands));
        for (int s = 0; s < kServoCount; ++s)
            if (t.lastValue[s] >= 0)
                held[s] = t.lastValue[s];
        offset += t.commands;
        // A move's last column is either the next move's first column or is filled by the loops
        // with the offset where this move ends.
        col = m.lastCol;
    }
    for (; col <= steps; ++col)
        colSlot_[col] = static_cast<double>(offset);
    total_ = offset;
    moves_ = std::move(moves);
    cache_ = std::move(used);
    streams_.clear();
    makeWarnings(P);
    ++revision_;
}

double Trajectory::columnSlot(int col) const
{
    // No layout yet, before any build or after a failure.
    if (colSlot_.empty())
        return 0;
    // Columns outside 1..steps read the nearest end.
    return colSlot_[static_cast<std::size_t>(std::clamp(col, 1, steps_))];
}

int Trajectory::columnAt(double slot) const
{
    int best = 1;
    // Gives the last column whose slot is at or before the given slot, so among columns sharing a
    // slot the highest wins. A slot before column 1 gives 1.
    for (int c = 1; c <= steps_ && c < static_cast<int>(colSlot_.size()); ++c)
        if (colSlot_[c] <= slot)
            best = c;
    return best;
}

int Trajectory::moveAt(double slot) const
{
    // -1 for a slot outside [0, total_) or an empty layout.
    if (moves_.empty() || slot < 0 || slot >= static_cast<double>(total_))
        return -1;
    // upper_bound finds the first move starting after the slot, and the move before it holds the
    // slot. For example, offsets 0, 500 and 800 with slot 500 give index 1.
    auto it = std::upper_bound(moves_.begin(), moves_.end(), slot,
                               [](double v, const Move& m) { return v < static_cast<double>(m.offset); });
    return static_cast<int>(it - moves_.begin()) - 1;
}

Span Trajectory::bucket(std::size_t move, std::size_t level, std::size_t index, int servo) const
{
    const Move& m = moves_[move];
    const MoveTrace& t = *m.trace;
    const EnvelopeLevel& l = t.levels[level];
    // Each bucket holds 16 values, a (low, high) pair per servo, so servo s of bucket index sits
    // at index * 16 + 2s.
    Span sp{l.lowHigh[index * 16 + 2 * servo], l.lowHigh[index * 16 + 2 * servo + 1]};
    // Until its first command the servo holds what it held before the move.
    const long long start = static_cast<long long>(index) * l.bucketSlots;
    // A bucket starting at or before the servo's first command, or any bucket if the move never
    // commands it, also spans the entry position.
    if (t.firstCommand[servo] < 0 || start <= t.firstCommand[servo])
        sp.add(m.entry[servo]);
    return sp;
}

const std::string& Trajectory::streamOf(const Move& m) const
{
    auto it = streams_.find(m.trace->key);
    if (it != streams_.end())
        return it->second;
    // Only the few moves in view are wanted at a time; a long move's stream
    // is a few hundred kilobytes, so keep the cache small.
    std::size_t bytes = 0;
    for (const auto& [key, st] : streams_)
        bytes += st.size();
    // Past either bound the whole cache is dropped before the new stream is added. References
    // handed out earlier stay valid until such a clear.
    if (bytes > kStreamCacheBytes || streams_.size() > 256)
        streams_.clear();
    return streams_.emplace(m.trace->key, moveStream(m.trace->key)).first->second;
}

void Trajectory::envelope(double slot0, double w, int pixels, std::vector<Span>& out) const
{
    // out is pixel-major: pixels times kServoCount spans, servo s of pixel px at px * kServoCount
    // + s.
    out.assign(static_cast<std::size_t>(std::max(0, pixels)) * kServoCount, Span{});
    // !(w > 0) also rejects a NaN width.
    if (moves_.empty() || pixels <= 0 || !(w > 0))
        return;
    const double slot1 = slot0 + w * pixels;
    int first = moveAt(std::max(0.0, slot0));
    // A view starting before slot 0 draws from the first move; one starting at or past the end
    // draws nothing.
    if (first < 0) {
        if (slot0 >= 0)
            return;
        first = 0;
    }

    // Narrower than the finest bucket, a pixel is drawn from the exact replayed commands.
    if (w < kFinestBucket) {
        // Up close: walk the moves' own streams.
        for (std::size_t mi = static_cast<std::size_t>(first);
             mi < moves_.size() && static_cast<double>(moves_[mi].offset) < slot1; ++mi) {
            const Move& m = moves_[mi];
            const std::string& st = streamOf(m);
            std::array<int, kServoCount> held = m.entry;
            const auto* p = reinterpret_cast<const unsigned char*>(st.data());
            const long long C = m.trace->commands;
            // Command i fills slots [offset + i, offset + i + 1). Each pixel it touches gets every
            // servo's position as held before that command takes effect.
            for (long long i = 0; i < C; ++i, p += 3) {
                const double j = static_cast<double>(m.offset + i);
                if (j >= slot1)
                    break;
                if (j + 1 > slot0) {
                    // p0..p1 are the pixels that overlap the slot; with slot0 0, w 0.5 and j 3
                    // they are 6..7.
                    const long long p0 = std::max(0LL, static_cast<long long>(std::floor((j - slot0) / w)));
                    const long long p1 =
                        std::min<long long>(pixels - 1, static_cast<long long>(std::ceil((j + 1 - slot0) / w)) - 1);
                    for (long long px = p0; px <= p1; ++px)
                        for (int s = 0; s < kServoCount; ++s)
                            out[static_cast<std::size_t>(px) * kServoCount + s].add(held[s]);
                }
                // Only commands to servo numbers below kServoCount update the held positions.
                if (p[1] < kServoCount)
                    held[p[1]] = p[2];
            }
        }
        return;
    }

    // level counts how often kFinestBucket can grow by kLevelFactor and stay no wider than w: the
    // coarsest level whose buckets fit in a pixel.
    std::size_t level = 0;
    for (long long b = kFinestBucket; static_cast<double>(b * kLevelFactor) <= w; b *= kLevelFactor)
        ++level;
    std::size_t mi = static_cast<std::size_t>(first);
    for (int px = 0; px < pixels; ++px) {
        const double a = slot0 + px * w, b = a + w;
        if (b <= 0 || a >= static_cast<double>(total_))
            continue;
        // mi only moves forward, because the pixels move right through the slots.
        while (mi + 1 < moves_.size() && static_cast<double>(moves_[mi + 1].offset) <= a)
            ++mi;
        for (std::size_t m = mi; m < moves_.size() && static_cast<double>(moves_[m].offset) < b; ++m) {
            const MoveTrace& t = *moves_[m].trace;
            // The pixel's slot range, measured from the move's start and clipped to the move.
            const double la = std::max(0.0, a - static_cast<double>(moves_[m].offset));
            const double lb = std::min(static_cast<double>(t.commands), b - static_cast<double>(moves_[m].offset));
            if (lb <= la)
                continue;
            // A move with fewer levels uses its coarsest one.
            const std::size_t lv = std::min(level, t.levels.size() - 1);
            const double B = static_cast<double>(t.levels[lv].bucketSlots);
            const std::size_t last = t.levels[lv].buckets() - 1;
            // The buckets covering [la, lb), capped at the move's last bucket.
            const std::size_t b0 = std::min(last, static_cast<std::size_t>(la / B));
            const std::size_t b1 = std::min(last, static_cast<std::size_t>(std::ceil(lb / B)) - 1);
            for (std::size_t bi = b0; bi <= b1; ++bi)
                for (int s = 0; s < kServoCount; ++s) {
                    const Span sp = bucket(m, lv, bi, s);
                    Span& o = out[static_cast<std::size_t>(px) * kServoCount + s];
                    // Merges each bucket's low and high into the pixel's span.
                    o.low = std::min(o.low, sp.low);
                    o.high = std::max(o.high, sp.high);
                }
        }
    }
}

bool Trajectory::ideal(int servo, double slot, double& position) const
{
    // False for a slot outside every move, or for a servo that does not move in that move.
    const int mi = moveAt(slot);
    if (mi < 0)
        return false;
    const Move& m = moves_[static_cast<std::size_t>(mi)];
    const MoveCurve& c = m.trace->curve;
    for (int j = 0; j < c.moving; ++j)
        if (c.servo[j] == servo) {
            // The curve is evaluated at the slot measured from the move's start.
            position = idealPosition(c, j, slot - static_cast<double>(m.offset), baud_);
            return true;
        }
    return false;
}

int Trajectory::heldAt(int servo, double slot) const
{
    // Before the first move, or with none, a servo holds its column 1 position.
    if (moves_.empty() || slot < 0)
        return initial_[servo];
    const int mi = moveAt(slot);
    // Past the end: the last move's final command to the servo, or its entry position if that move
    // never commands it.
    if (mi < 0) {
        const MoveTrace& t = *moves_.back().trace;
        return t.lastValue[servo] >= 0 ? t.lastValue[servo] : moves_.back().entry[servo];
    }
    const Move& m = moves_[static_cast<std::size_t>(mi)];
    const std::string& st = streamOf(m);
    // Replays the commands before floor(slot); for example, offset 100 and slot 103.7 apply
    // commands 0..2.
    const long long upTo = static_cast<long long>(std::floor(slot)) - m.offset;
    int held = m.entry[servo];
    for (long long i = 0; i < upTo && i < m.trace->commands; ++i)
        if (static_cast<unsigned char>(st[3 * i + 1]) == servo)
            held = static_cast<unsigned char>(st[3 * i + 2]);
    return held;
}

std::size_t Trajectory::memoryBytes() const
{
    std::size_t n = sizeof(*this) + moves_.capacity() * sizeof(Move) + colSlot_.capacity() * sizeof(double);
    // Each cached trace is counted once, by its key.
    for (const auto& [key, trace] : cache_)
        n += trace->bytes();
    for (const auto& [key, st] : streams_)
        n += st.capacity();
    return n;
}

void Trajectory::makeWarnings(const StepNumbers& P)
{
    warnings_.clear();
    auto warn = [&](TrajectoryWarning::Kind kind, int step, int servo, double slot, double position,
                    const std::string& what) {
        // Every message is prefixed with its step and the servo's display name.
        warnings_.push_back(
            {kind, step, servo, slot, position, "Step " + std::to_string(step) + ", " + names_[servo] + ": " + what});
    };
    // A position the line cannot carry, or one beyond the servo's limits.
    auto checkRange = [&](int step, int servo, double slot, double low, double lowAt, double high, double highAt) {
        // Half-even rounding: 255.5 becomes 256 and warns, while 254.5 becomes 254.
        const double lo = roundHalfEven(low), hi = roundHalfEven(high);
        // Out of 0..255 gives only the Clamped warning, even if the servo's limits are crossed as
        // well.
        if (hi > 255 || lo < 0) {
            const bool over = hi > 255;
            warn(TrajectoryWarning::Kind::Clamped, step, servo, slot + (over ? highAt : lowAt), over ? 255 : 0,
                 "the curve reaches " + formatInt(static_cast<long long>(over ? hi : lo)) +
                     ", outside 0..255; the line carries " + (over ? "255" : "0") + " instead.");
        } else if (hasLimits(servo) && (hi > upperLimit(servo) || lo < lowerLimit(servo))) {
            const bool over = hi > upperLimit(servo);
            warn(TrajectoryWarning::Kind::OutsideLimits, step, servo, slot + (over ? highAt : lowAt), over ? hi : lo,
                 "the curve reaches " + formatInt(static_cast<long long>(over ? hi : lo)) + ", beyond its limits " +
                     std::to_string(lowerLimit(servo)) + ".." + std::to_string(upperLimit(servo)) + ".");
        }
    };
    if (steps_ >= 1)
        for (int s = 0; s < kServoCount; ++s) {
            // Column 1's positions are checked at slot 0.
            const double v = P(1, s + 4);
            checkRange(1, s, 0, v, 0, v, 0);
        }

    for (const Move& m : moves_) {
        const MoveTrace& t = *m.trace;
        const MoveCurve& c = t.curve;
        const double O = static_cast<double>(m.offset);
        // The slots before the closing commands, at least 1.
        const double loopSlots = std::max(1.0, static_cast<double>(t.commands - c.moving));
        for (int j = 0; j < c.moving; ++j) {
            const int s = c.servo[j];
            // The positions the slot loop computes, and the columns it heads for.
            CurveRange r = curveRange(c, j, 1, loopSlots, baud_);
            const int lastCol = t.key.code == 3 ? 2 : 1;
            // The target columns count too, since the closing commands send them. The end column
            // sits at the move's last command, and a code 3 middle column at its middle slot.
            for (int k = 1; k <= lastCol; ++k) {
                const double v = t.key.pos[k][s];
                const double at = k == lastCol ? static_cast<double>(t.commands) : curveMiddleSlot(c, baud_);
                if (v > r.high) {
                    r.high = v;
                    r.highAt = at;
                }
                if (v < r.low) {
                    r.low = v;
                    r.lowAt = at;
                }
            }
            checkRange(m.firstCol, s, O, r.low, r.lowAt, r.high, r.highAt);

            // Lag warnings are reported at the slot of the worst lag.
            if (t.worstLag[j] > kLagTolerance) {
                std::string what = "the line cannot keep up; the sent position lags the curve by up to " +
                    fixed(t.worstLag[j], 1) + " units (" + std::to_string(c.moving) +
                    (c.moving == 1 ? " servo" : " servos") + " moving, " + std::to_string(baud_ / 30) +
                    " commands a second). ";
                what += baud_ < 9600 ? "Try 9600 baud or a longer dT." : "Try a longer dT.";
                warn(TrajectoryWarning::Kind::LineTooSlow, m.firstCol, s, O + t.worstLagAt[j],
                     idealPosition(c, j, t.worstLagAt[j], baud_), what);
            }

            const int V = fastVelocity_[s];
            if (V > 0) {
                const double allowed = kVelocityScale / V; // units a second at its Fast velocity
                const double peak = curvePeakSpeed(c, j, baud_);
                // The 1e-9 relative slack keeps a peak equal to the allowed speed, within float
                // error, from warning.
                if (peak > allowed * (1 + 1e-9)) {
                    const double given = curveSeconds(c, baud_);
                    // The given time is scaled by how far the peak exceeds the allowed speed: with
                    // a peak twice the allowed and 1.5 s given, 3.00 s are needed.
                    const double needed = given * peak / allowed;
                    const double mid = static_cast<double>(t.commands) / 2;
                    warn(TrajectoryWarning::Kind::TooFast, m.firstCol, s, O + mid, idealPosition(c, j, mid, baud_),
                         "dT is shorter than the servo needs at its Fast velocity (" + fixed(needed, 2) +
                             " s needed, " + fixed(given, 2) + " s given).");
                }
            }
        }
    }
    // The sort is stable, so warnings at the same slot keep the order they were made in.
    std::stable_sort(warnings_.begin(), warnings_.end(),
                     [](const TrajectoryWarning& a, const TrajectoryWarning& b) { return a.slot < b.slot; });
}

} // namespace kalvor
