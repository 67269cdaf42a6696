/*
 * Builds, for one move described by a MoveKey, a trace of what the generated stream makes each
 * servo hold. moveKey copies the move's columns out of the grid and moveBlock rebuilds a one-move
 * block from a key, so identical moves share one key, hash and trace. traceMove generates the
 * stream, reads it three bytes per command, and records per-servo min/max bytes in buckets of
 * kFinestBucket commands. It also records each servo's first command, last value and worst lag
 * behind its ideal curve. coarser then merges buckets by kLevelFactor until a single bucket
 * remains.
 */
#include "motion/trajectory_trace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "motion/trajectory_curve.h"
#include "sequence/step_numbers.h"
#include "sequence/rows.h"

namespace kalvor {

namespace {

int clampByte(int v)
{
    return std::clamp(v, 0, 255);
}

// The next level from four buckets of the one below.
EnvelopeLevel coarser(const EnvelopeLevel& fine)
{
    EnvelopeLevel out;
    // With 10 fine buckets and a factor of 4 this gives 3 coarse buckets, the last covering only
    // fine buckets 8 and 9.
    out.bucketSlots = fine.bucketSlots * kLevelFactor;
    const std::size_t n = (fine.buckets() + kLevelFactor - 1) / kLevelFactor;
    out.lowHigh.resize(n * 16);
    for (std::size_t b = 0; b < n; ++b) {
        std::uint8_t* o = &out.lowHigh[b * 16];
        for (int s = 0; s < kServoCount; ++s) {
            // 255 over 0 is the empty span, so min and max over the fine buckets start from
            // nothing.
            o[2 * s] = 255;
            o[2 * s + 1] = 0;
        }
        const std::size_t end = std::min(fine.buckets(), (b + 1) * kLevelFactor);
        for (std::size_t f = b * kLevelFactor; f < end; ++f) {
            const std::uint8_t* i = &fine.lowHigh[f * 16];
            for (int s = 0; s < kServoCount; ++s) {
                o[2 * s] = std::min(o[2 * s], i[2 * s]);
                o[2 * s + 1] = std::max(o[2 * s + 1], i[2 * s + 1]);
            }
        }
    }
    return out;
}

} // namespace

std::size_t MoveKeyHash::operator()(const MoveKey& k) const
{
    // Code and baud are folded first, so identical positions at a different baud or code hash
    // apart.
    std::size_t h = std::hash<int>()(k.code * 65537 + k.baud);
    auto mix = [&](std::int16_t v) { h = h * 1000003u ^ static_cast<std::uint16_t>(v); };
    mix(k.dT[0]);
    mix(k.dT[1]);
    for (const auto& col : k.pos)
        for (std::int16_t v : col)
            mix(v);
    return h;
}

MoveKey moveKey(const StepNumbers& P, int k, int baud)
{
    MoveKey key;
    key.code = P(k, kInRow);
    key.baud = baud;
    // A code 3 move runs through a middle column and needs three columns and a second dT, while
    // other codes use two columns and leave dT[1] at its default. Servo s is read from row s + 4.
    const int cols = key.code == 3 ? 3 : 2;
    key.dT[0] = P(k, kDtRow);
    if (key.code == 3)
        key.dT[1] = P(k + 1, kDtRow);
    for (int c = 0; c < cols; ++c)
        for (int s = 0; s < kServoCount; ++s)
            key.pos[c][s] = P(k + c, s + 4);
    return key;
}

void moveBlock(const MoveKey& key, StepNumbers& out)
{
    const int cols = key.code == 3 ? 3 : 2;
    for (int c = 0; c < cols; ++c) {
        // Only the first column carries the code, matching a block whose single move starts at
        // column 1.
        out(c + 1, kInRow) = static_cast<std::int16_t>(c == 0 ? key.code : 0);
        out(c + 1, kDtRow) = c < 2 ? key.dT[c] : 0;
        for (int s = 0; s < kServoCount; ++s)
            out(c + 1, s + 4) = key.pos[c][s];
    }
}

std::string moveStream(const MoveKey& key)
{
    StepNumbers P;
    moveBlock(key, P);
    std::string out;
    generateStream(P, key.code == 3 ? 3 : 2, key.baud, out);
    return out;
}

std::size_t MoveTrace::bytes() const
{
    std::size_t n = sizeof(MoveTrace);
    for (const auto& l : levels)
        n += l.lowHigh.capacity();
    return n;
}

std::shared_ptr<const MoveTrace> traceMove(const MoveKey& key)
{
    auto t = std::make_shared<MoveTrace>();
    t->key = key;
    {
        StepNumbers P;
        moveBlock(key, P);
        t->curve = moveCurve(P, 1, key.code == 3 ? 3 : 2, key.baud);
    }
    const std::string stream = moveStream(key);
    const MoveCurve& c = t->curve;
    const int baud = key.baud;
    // Each command is three bytes; a trailing partial command is dropped by the division.
    const long long C = static_cast<long long>(stream.size() / 3);
    t->commands = C;
    t->firstCommand.fill(-1);
    t->lastValue.fill(-1);

    // Moving servo j of servo number s, and where its curve turns.
    int jOf[kServoCount];
    std::fill(std::begin(jOf), std::end(jOf), -1);
    double turns[kServoCount][2];
    int turnCount[kServoCount]{};
    const double end = curveEndSlot(c, baud);
    for (int j = 0; j < c.moving; ++j) {
        // jOf maps a servo number to its moving index, while turns and turnCount are indexed by
        // that moving index.
        jOf[c.servo[j]] = j;
        turnCount[j] = curveTurns(c, j, 0, end, baud, turns[j]);
    }

    // The held position as the generator assumes it: the first column's.
    int held[kServoCount];
    bool known[kServoCount]{};
    long long changedAt[kServoCount]; // slot number of the last change
    for (int s = 0; s < kServoCount; ++s) {
        // Slot numbering starts at 1, and the value sent by command i takes effect from slot i +
        // 1, as changedAt = i + 1 below shows.
        held[s] = clampByte(key.pos[0][s]);
        changedAt[s] = 1;
    }
    // Between turning points the curve is monotone, so its greatest distance from the constant
    // held value h over n0..n1 lies at an end or a turn. Checking only those points is therefore
    // enough.
    auto lagOver = [&](int j, int h, double n0, double n1) {
        if (n1 < n0)
            return;
        auto check = [&](double n) {
            // What the line could carry at best: the clamp is a warning of its own.
            const double lag = std::abs(h - std::clamp(idealPosition(c, j, n, baud), 0.0, 255.0));
            if (lag > t->worstLag[j]) {
                t->worstLag[j] = lag;
                t->worstLagAt[j] = n;
            }
        };
        check(n0);
        check(n1);
        for (int i = 0; i < turnCount[j]; ++i)
            if (turns[j][i] > n0 && turns[j][i] < n1)
                check(turns[j][i]);
    };

    EnvelopeLevel finest;
    finest.bucketSlots = kFinestBucket;
    finest.lowHigh.resize(static_cast<std::size_t>((C + kFinestBucket - 1) / kFinestBucket) * 16);
    std::uint8_t low[kServoCount], high[kServoCount];
    auto openBucket = [&] {
        for (int s = 0; s < kServoCount; ++s) {
            // Until a servo's first command its position is unknown, so the bucket starts empty
            // for it rather than assuming the first column's value.
            low[s] = known[s] ? static_cast<std::uint8_t>(held[s]) : 255;
            high[s] = known[s] ? static_cast<std::uint8_t>(held[s]) : 0;
        }
    };
    auto closeBucket = [&](long long b) {
        std::uint8_t* o = &finest.lowHigh[static_cast<std::size_t>(b) * 16];
        for (int s = 0; s < kServoCount; ++s) {
            o[2 * s] = low[s];
            o[2 * s + 1] = high[s];
        }
    };

    const auto* p = reinterpret_cast<const unsigned char*>(stream.data());
    long long boundary = 0;
    for (long long i = 0; i < C; ++i, p += 3) {
        // Commands i with boundary − kFinestBucket ≤ i < boundary form one bucket, and the
        // previous bucket is written out just before the first command of the next.
        if (i == boundary) {
            if (i > 0)
                closeBucket(i / kFinestBucket - 1);
            openBucket();
            boundary += kFinestBucket;
        }
        // p[0] is not read; only the servo byte and the value byte matter here.
        const int s = p[1];
        const int v = p[2];
        if (s >= kServoCount || (v == held[s] && known[s]))
            continue; // fillers, mostly
        if (!known[s]) {
            known[s] = true;
            t->firstCommand[s] = i;
        }
        if (v != held[s]) {
            // The slots since the last change held the old position.
            if (jOf[s] >= 0)
                lagOver(jOf[s], held[s], static_cast<double>(changedAt[s]), static_cast<double>(i));
            held[s] = v;
            // The lag for the final held value is checked after the loop, up to slot C.
            changedAt[s] = i + 1;
        }
        // A bucket's last command shows from the next bucket (or move) on.
        if (i + 1 != boundary && i + 1 != C) {
            low[s] = std::min<std::uint8_t>(low[s], static_cast<std::uint8_t>(v));
            high[s] = std::max<std::uint8_t>(high[s], static_cast<std::uint8_t>(v));
        }
    }
    // The last bucket may hold fewer than kFinestBucket commands; with C = 0 no bucket exists and
    // none is written.
    if (C > 0)
        closeBucket((C - 1) / kFinestBucket);
    for (int s = 0; s < kServoCount; ++s) {
        if (known[s])
            t->lastValue[s] = held[s];
        if (jOf[s] >= 0)
            lagOver(jOf[s], held[s], static_cast<double>(changedAt[s]), static_cast<double>(C));
    }

    t->levels.push_back(std::move(finest));
    // Each level has about a quarter of the buckets of the one before, so the loop ends with a
    // level holding one bucket. An empty stream leaves only the empty finest level.
    while (t->levels.back().buckets() > 1)
        t->levels.push_back(coarser(t->levels.back()));
    return t;
}

} // namespace kalvor
