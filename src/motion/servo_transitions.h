#pragma once
// Where one moving servo's rounded position changes during a move, listed
// ahead of the slot loop a batch at a time, found without computing every
// slot, yet always the very slots and bytes that computing each slot gives.
//
// Three ways of knowing the position at a slot:
//   exact(n)   the per-slot formula, bit for bit: what goes on the line;
//   approx(n)  the same curve as a plain polynomial in n, cheaper, and
//              within margin_ of exact(n) before rounding;
//   E(n)       the true curve, within the plan's slack of both.
// The move splits into zones where E is proven monotone (or left to be
// computed slot by slot). In a monotone zone, approx at one slot proves on
// which side of a rounding edge every earlier (or later) slot of the zone
// lies, so the first slot past the edge is found by a search, and only a
// position within margin_ of an edge is ever computed exactly.
//
// The list depends on the curve alone, not on what the slot loop sends, so
// each servo's list is worked out in a tight loop of its own and the slot
// loop only merges the lists.
#include <algorithm>
#include <cmath>

#include "motion/move_plan.h"
#include "sequence/numbers.h"

namespace kalvor {
#ifdef KALVOR_COUNT
inline long gCount[4][4];
inline long gBreak[4][5];
}
#include <cstdio>
namespace kalvor {
#endif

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

// From this slot on, the servo's rounded position is value.
struct Transition {
    long long slot;
    int value;
};

template <int Code> class ServoTransitions {
public:
    // Servo j of the move, which stands at its first column's position.
    void start(const StreamPlan::Move& mv, int j, int baud)
    {
        a0_ = mv.a0[j];
        a2_ = mv.a2[j];
        a3_ = mv.a3[j];
        a4_ = mv.a4[j];
        S_ = mv.S;
        baud_ = baud;
        slots_ = mv.slots;
        value_ = mv.first[j];
        // |approx - E| stays a thousandth of the slack (a few roundings on
        // terms the slack allows 1e-12 of), |exact - E| within the slack.
        margin_ = 2 * mv.slack[j];
        if constexpr (Code == 1) {
            c1_ = a2_ / S_;
        } else if constexpr (Code == 2) {
            c2_ = a2_;
            c3_ = a3_;
        } else {
            k_ = 30.0 / baud;
            c2_ = a2_ * k_ * k_;
            c3_ = a3_ * k_ * k_ * k_;
            c4_ = a4_ * k_ * k_ * k_ * k_;
        }
        buildZones(baud);
        zone_ = 0;
        next_ = 1;
        enterZone();
    }

    // Writes the next transitions at out, at most capacity (at least one),
    // in slot order, and returns how many. Once the move's slots are all
    // listed, every call gives one transition at slot slots + 1, which the
    // slot loop never reaches.
    int fill(Transition* out, int capacity)
    {
        int count = 0;
        while (count < capacity) {
            if (next_ > slots_) {
                out[count++] = {slots_ + 1, value_};
                break;
            }
            const long long end = zoneEnd_[zone_];
            if (next_ > end) {
                ++zone_;
                enterZone();
                continue;
            }
            if (d_ == 0) {
                // Nothing proven: slot by slot.
                for (; next_ <= end && count < capacity; ++next_) {
                    const int v = exact(next_);
                    if (v != value_) {
                        out[count++] = {next_, v};
                        value_ = v;
                    }
                }
                continue;
            }
            if (!behindClear_ && !proveBehind(out, count))
                continue;
            if (value_ == aheadLimit_) {
                // Held at the limit for the rest of the zone.
                next_ = end + 1;
                continue;
            }
            if (lastSlot_ == next_ - 1 && slotsPerUnit_ > 0) {
                count = quickRun(out, count, capacity, end);
                if (count == capacity || value_ == aheadLimit_)
                    continue;
            }
            const double edge = value_ + halfStep_;
            const long long at = firstNearEdge(next_, end, edge);
            if (at > end) {
                next_ = end + 1;
                continue;
            }
            next_ = at + 1;
            if (d_ * (foundApprox_ - edge) > margin_) {
                const int v = clearByte(foundApprox_);
                if (v >= 0) {
                    // Clear of every edge: also clear of the new position's
                    // edge behind, and a start for the next search.
                    out[count++] = {at, v};
                    value_ = v;
                    lastSlot_ = at;
                    lastApprox_ = foundApprox_;
                    continue;
                }
            }
            // On the edge itself: computed exactly.
            lastSlot_ = at;
            lastApprox_ = foundApprox_;
            const int v = exact(at);
            if (v != value_) {
                out[count++] = {at, v};
                value_ = v;
                behindClear_ = false;
            }
        }
        return count;
    }

    // The per-slot formula, operation by operation.
    int exact(long long n) const
    {
        // The slot number is a single-precision count; below 2^24 it is exact.
        const double nd = static_cast<double>(static_cast<float>(n));
        double x;
        if constexpr (Code == 1) {
            x = a0_ + a2_ * (nd / S_);
        } else if constexpr (Code == 2) {
            const double b1 = nd * nd;
            const double b2 = b1 * nd;
            x = a0_ + a2_ * b1 + a3_ * b2;
        } else {
            const double t = toSingle(30.0 * nd / baud_);
            const double b1 = t * t;  // exact
            const double b2 = b1 * t; // one rounding
            const double b3 = b1 * b1;
            x = a0_ + a2_ * b1 + a3_ * b2 + a4_ * b3;
        }
        return static_cast<int>(roundedByte(x));
    }

private:
    static constexpr int kMaxZones = 24;

    double approx(long long n) const
    {
        const double x = static_cast<double>(n);
        if constexpr (Code == 1)
            return a0_ + c1_ * x;
        else if constexpr (Code == 2)
            return a0_ + x * x * (c2_ + c3_ * x);
        else
            return a0_ + x * x * (c2_ + x * (c3_ + x * c4_));
    }

    // The byte approx a rounds to when it lies clear of both edges of it,
    // else -1.
    int clearByte(double a) const
    {
        constexpr double kShift = 4503599627370496.0; // 2^52
        const double x = std::min(std::max(a, -1.0), 256.0);
        const double r = (x + kShift) - kShift;
        if (!(std::fabs(x - r) < 0.5 - margin_))
            return -1;
        return r < 0 ? 0 : (r > 255 ? 255 : static_cast<int>(r));
    }

    // Once approx is clear of the edge behind at one slot of a monotone
    // zone, E only moves away from it for the rest of the zone. Until then
    // the slots are computed exactly. False when next_ was computed (and any
    // change written at out); true when the edge behind is proven clear.
    bool proveBehind(Transition* out, int& count)
    {
        if (value_ != behindLimit_) {
            const double a = approx(next_);
            if (!(d_ * (a - (value_ - halfStep_)) > margin_)) {
                const int v = exact(next_);
                if (v != value_) {
                    out[count++] = {next_, v};
                    value_ = v;
                }
                ++next_;
                return false;
            }
        }
        behindClear_ = true;
        return true;
    }

    // Transitions one after the other while the curve keeps its pace: each
    // slot is guessed from how many slots the last unit took (and how that
    // changed), and proven by approx at it and at the slot before, clear of
    // every edge. Stops at the first guess that is not, for the search to
    // take over from the last transition found.
    int quickRun(Transition* out, int count, int capacity, long long end)
    {
        const double d = d_, margin = margin_, half = halfStep_;
        int value = value_;
        long long last = lastSlot_;
        double lastApprox = lastApprox_, perUnit = slotsPerUnit_, trend = perUnitTrend_;
        while (count < capacity && value != aheadLimit_) {
            const double edge = value + half;
            const double slots = d * (edge - lastApprox) * (perUnit + trend);
            if (!(slots > 0 && slots < static_cast<double>(end - last))) {
#ifdef KALVOR_COUNT
                ++gBreak[Code][0];
#endif
                break;
            }
            const long long guess = last + wholeSlotsAtLeast(slots);
            const double before = approx(guess - 1), at = approx(guess);
#ifdef KALVOR_COUNT
            ++gBreak[Code][1];
            if (!(d * (at - edge) > margin)) { ++gBreak[Code][2]; if (Code==2 && gBreak[0][0]++ < 25) printf("early: last %lld lastA %.4f edge %.1f slots %.4f perUnit %.4f trend %.4f guess %lld before %.4f at %.4f next %.4f\n", last, lastApprox, edge, slots, perUnit, trend, guess, before, at, approx(guess+1)); }
            else if (guess - 1 > last && !(d * (before - edge) < -margin)) ++gBreak[Code][3];
#endif
            if (!(d * (at - edge) > margin) || (guess - 1 > last && !(d * (before - edge) < -margin)))
                break;
            const int v = clearByte(at);
            if (v < 0) {
#ifdef KALVOR_COUNT
                ++gBreak[Code][4];
#endif
                break;
            }
            out[count++] = {guess, v};
            const double now = 1.0 / (d * (at - before));
            trend = 0.5 * (now - perUnit);
            perUnit = now;
            value = v;
            last = guess;
            lastApprox = at;
        }
        value_ = value;
        lastSlot_ = last;
        lastApprox_ = lastApprox;
        slotsPerUnit_ = perUnit;
        perUnitTrend_ = trend;
        next_ = last + 1;
        return count;
    }

    // The first slot in [from, end] at which approx is not clear of edge:
    // every slot before it is then proven behind the edge, because approx is
    // clear at the slot just before (or it is from), and E is monotone. end
    // + 1 when approx stays clear throughout. Leaves approx at the slot
    // found in foundApprox_.
    //
    // Newton's method on slots first, from how many slots the last unit
    // took: from a guess, the positions at it and at the slot before give
    // the slope for the next guess. Then, if need be, a bisection.
    long long firstNearEdge(long long from, long long end, double edge)
    {
        // lo: from - 1 or a slot where approx is clear; hi: end + 1 or a slot
        // where it is not.
        long long lo = from - 1, hi = end + 1;
        auto clearAt = [&](double a) { return d_ * (a - edge) < -margin_; };
        long long guess = from;
        if (slotsPerUnit_ > 0 && lastSlot_ == from - 1) {
            const double slots = d_ * (edge - lastApprox_) * slotsPerUnit_;
            if (slots > 0)
                guess = slots < static_cast<double>(end - lastSlot_) ? lastSlot_ + wholeSlotsAtLeast(slots) : end;
        }
        double aHi = 0;
#ifdef KALVOR_COUNT
        ++gCount[Code][0];
        if (slotsPerUnit_ > 0 && lastSlot_ == from - 1) ++gCount[Code][1];
#endif
        for (int round = 0; round < 4 && guess > lo && guess <= hi; ++round) {
            const double before = approx(guess - 1), at = approx(guess);
#ifdef KALVOR_COUNT
            ++gCount[Code][2];
#endif
            const double slope = d_ * (at - before);
            const bool atClear = clearAt(at);
            if (atClear) {
                lo = guess;
            } else {
                hi = guess;
                aHi = at;
                if (guess - 1 <= lo || clearAt(before)) {
                    lo = guess - 1;
                    if (slope > 0) {
                        const double now = 1.0 / slope;
                        perUnitTrend_ = slotsPerUnit_ > 0 ? 0.5 * (now - slotsPerUnit_) : 0;
                        slotsPerUnit_ = now;
                    }
                    break;
                }
                hi = guess - 1;
                aHi = before;
            }
            if (!(slope > 0))
                break;
            const double further = d_ * (edge - (atClear ? at : before)) / slope;
            const long long base = atClear ? guess : guess - 1;
            if (further >= 0)
                guess = further < static_cast<double>(end - base) ? base + wholeSlotsAtLeast(further) : end;
            else
                guess = -further < static_cast<double>(base - lo) ? base - static_cast<long long>(-further) : lo + 1;
            // Back to a slot known past the edge: the slot before it decides.
        }
        while (hi - lo > 1) {
            const long long mid = lo + (hi - lo) / 2;
#ifdef KALVOR_COUNT
            ++gCount[Code][3];
#endif
            const double a = approx(mid);
            if (clearAt(a)) {
                lo = mid;
            } else {
                hi = mid;
                aHi = a;
            }
        }
        foundApprox_ = aHi;
        return hi;
    }

    // The least whole number of slots not below x (x > 0 and not huge).
    static long long wholeSlotsAtLeast(double x)
    {
        auto whole = static_cast<long long>(x);
        return whole + (static_cast<double>(whole) < x);
    }

    // The zone of next_: its direction, its limits, and nothing yet proven
    // in it.
    void enterZone()
    {
        const int dir = zoneDir_[zone_];
        d_ = dir;
        halfStep_ = 0.5 * d_;
        aheadLimit_ = dir == 0 ? -1 : (dir > 0 ? 255 : 0);
        behindLimit_ = dir > 0 ? 0 : 255;
        behindClear_ = false;
        lastSlot_ = 0;
        slotsPerUnit_ = 0;
        perUnitTrend_ = 0;
    }

    // The sign of E's slope over slots [z0, z1] when it is sure: 1 rising, -1
    // falling, 0 not proven. E'(n) is a positive factor times q: code 1 the
    // constant travel, code 2 q(n) = 2 a2 + 3 a3 n, code 3
    // q(t) = 2 a2 + 3 a3 t + 4 a4 t^2 at the slot's time t. A value of q is
    // trusted only well clear of its own rounding.
    int provenDirection([[maybe_unused]] long long z0, [[maybe_unused]] long long z1) const
    {
        if constexpr (Code == 1) {
            return c1_ > 0 ? 1 : (c1_ < 0 ? -1 : 0);
        } else {
            auto signAt = [&](double u) {
                double q, size;
                if constexpr (Code == 2) {
                    q = 2 * a2_ + 3 * a3_ * u;
                    size = std::fabs(2 * a2_) + std::fabs(3 * a3_ * u);
                } else {
                    q = 2 * a2_ + (3 * a3_ + 4 * a4_ * u) * u;
                    size = std::fabs(2 * a2_) + std::fabs(3 * a3_ * u) + std::fabs(4 * a4_ * u * u);
                }
                const double tolerance = 1e-9 * size + 1e-300;
                return q > tolerance ? 1 : (q < -tolerance ? -1 : 0);
            };
            const double scale = Code == 2 ? 1.0 : k_;
            const double u0 = static_cast<double>(z0) * scale, u1 = static_cast<double>(z1) * scale;
            const int dir = signAt(u0);
            if (dir == 0 || signAt(u1) != dir)
                return 0;
            if constexpr (Code == 3) {
                // q is a parabola: its vertex, when inside, must agree too.
                if (a4_ != 0) {
                    const double vertex = -3 * a3_ / (8 * a4_);
                    if (vertex > u0 && vertex < u1 && signAt(vertex) != dir)
                        return 0;
                }
            }
            return dir;
        }
    }

    // Splits slots 1..slots_ at the curve's turning points into proven
    // monotone zones. A zone that cannot be proven is halved a few times,
    // so that only the slots near a turning point go slot by slot.
    void buildZones(int baud)
    {
        zones_ = 0;
        const bool provable = slots_ >= 8 && margin_ < 0.25 && (Code != 3 || baud > 0);
        if (!provable) {
            addZone(slots_, 0);
            return;
        }
        double turns[2];
        int count = 0;
        if constexpr (Code == 2) {
            if (a3_ != 0)
                turns[count++] = -2 * a2_ / (3 * a3_);
        } else if constexpr (Code == 3) {
            // q(t) = 0, in slots.
            if (a4_ != 0) {
                const double disc = 9 * a3_ * a3_ - 32 * a4_ * a2_;
                if (disc >= 0) {
                    const double root = std::sqrt(disc);
                    turns[count++] = (-3 * a3_ + root) / (8 * a4_) / k_;
                    turns[count++] = (-3 * a3_ - root) / (8 * a4_) / k_;
                }
            } else if (a3_ != 0) {
                turns[count++] = -2 * a2_ / (3 * a3_) / k_;
            }
        }
        std::sort(turns, turns + count);
        long long z0 = 1;
        for (int i = 0; i < count; ++i) {
            if (!(turns[i] >= 1 && turns[i] < static_cast<double>(slots_)))
                continue;
            const auto z1 = static_cast<long long>(std::floor(turns[i]));
            if (z1 >= z0) {
                addProvenZones(z0, z1, 12);
                z0 = z1 + 1;
            }
        }
        addProvenZones(z0, slots_, 12);
    }

    void addProvenZones(long long z0, long long z1, int depth)
    {
        const int dir = provenDirection(z0, z1);
        if (dir == 0 && depth > 0 && z1 - z0 >= 4 && zones_ + 2 < kMaxZones) {
            const long long mid = z0 + (z1 - z0) / 2;
            addProvenZones(z0, mid, depth - 1);
            addProvenZones(mid + 1, z1, depth - 1);
            return;
        }
        addZone(z1, dir);
    }

    // Zones of one kind next to each other make one zone.
    void addZone(long long end, int dir)
    {
        if (zones_ > 0 && zoneDir_[zones_ - 1] == dir) {
            zoneEnd_[zones_ - 1] = end;
        } else if (zones_ == kMaxZones) {
            // No room: the last zone takes the rest, slot by slot.
            zoneEnd_[zones_ - 1] = end;
            zoneDir_[zones_ - 1] = 0;
        } else {
            zoneEnd_[zones_] = end;
            zoneDir_[zones_] = static_cast<signed char>(dir);
            ++zones_;
        }
    }

    // The curve.
    double a0_ = 0, a2_ = 0, a3_ = 0, a4_ = 0, S_ = 0;
    double c1_ = 0, c2_ = 0, c3_ = 0, c4_ = 0, k_ = 0;
    double margin_ = 0;
    int baud_ = 0;
    long long slots_ = 0;

    // Zones, left uninitialised: start() fills what a move uses.
    long long zoneEnd_[kMaxZones];
    signed char zoneDir_[kMaxZones];
    int zones_ = 0;
    int zone_ = 0;

    // Where the list has come to: the next slot to look at, and the byte
    // the slot before it rounds to.
    long long next_ = 1;
    int value_ = 0;

    // The zone's direction and what is proven in it.
    double d_ = 0;        // 1, -1, or 0 where nothing is proven
    double halfStep_ = 0; // half a position in the zone's direction
    int aheadLimit_ = -1; // the limit ahead (-1: no direction), and behind
    int behindLimit_ = 255;
    bool behindClear_ = false; // E has left the edge behind value_ for good

    // The last transition found clear of its edges, for the next guess.
    long long lastSlot_ = 0; // 0: none in this zone
    double lastApprox_ = 0;
    double slotsPerUnit_ = 0; // how the curve moved at the last edge (0: unknown)
    double perUnitTrend_ = 0; // how that changes from one edge to the next
    double foundApprox_ = 0;  // approx at the slot firstNearEdge found
};

} // namespace kalvor
