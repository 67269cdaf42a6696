#pragma once
// Where one moving servo's rounded position changes during a move, found
// without computing every slot, yet always the very slot and byte that
// computing each slot gives.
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
#include <algorithm>
#include <cmath>

#include "motion/move_plan.h"
#include "sequence/numbers.h"

namespace kalvor {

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

template <int Code> class ServoChanges {
public:
    // Servo j of the move, which last sent its position at the first column.
    void start(const StreamPlan::Move& mv, int j, int baud)
    {
        a0_ = mv.a0[j];
        a2_ = mv.a2[j];
        a3_ = mv.a3[j];
        a4_ = mv.a4[j];
        S_ = mv.S;
        baud_ = baud;
        slots_ = mv.slots;
        sent_ = mv.first[j];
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
        known_ = 0;
        knownByte_ = -1;
        nextSlot_ = 0;
        slotsPerUnit_ = 0;
        if constexpr (Code == 1) {
            // A straight line needs no zones: see nextChangeOnLine.
            slotsPerUnit_ = std::fabs(1.0 / c1_);
            return;
        }
        buildZones(baud);
        zone_ = 0;
        zoneStart_ = 1;
        followZone();
    }

    int sent() const { return sent_; }
    void send(int value)
    {
        sent_ = value;
        if constexpr (Code != 1)
            edgesOfSent();
    }

    // Whether the position moved by a unit in fewer than `slots` slots at the
    // last edge found.
    bool changesWithin(int slots) const { return slotsPerUnit_ > 0 && slotsPerUnit_ < slots; }

    // The first slot at or after from (never less than the last from) at
    // which the rounded position differs from the one last sent; one past
    // the move's last slot when there is none.
    long long nextChange(long long from)
    {
        if constexpr (Code == 1)
            return nextChangeOnLine(from);
        if (from < zoneStart_ || from > fastEnd_)
            return nextChangeSearched(from);
        // In a monotone zone, from a slot whose approx is clear of both edges
        // (mostly the slot just sent), the edge ahead is found by Newton's
        // method on slots: the first guess takes the curve's slope halfway
        // to where the last slope puts the edge, and the positions at a
        // guess and at the slot before prove it.
        long long clearTo; // every slot from `from` up to here rounds to sent_
        double aClear;     // approx there
        if (from == known_ + 1 && knownByte_ == sent_ && known_ >= zoneStart_) {
            clearTo = known_;
            aClear = knownApprox_;
        } else {
            aClear = approx(from);
            known_ = from;
            knownApprox_ = aClear;
            knownByte_ = -1;
            const bool behindClear = !behindOpen_ || d_ * (aClear - behind_) > margin_;
            if (!behindClear || !(d_ * (aClear - ahead_) < -margin_))
                return nextChangeSearched(from);
            clearTo = from;
        }
        const double unitsToGo = d_ * (ahead_ - aClear);
        const double x = static_cast<double>(clearTo);
        const double halfway =
            slotsPerUnit_ > 0 ? x + 0.5 * unitsToGo * slotsPerUnit_ : x + 0.5 * unitsToGo / (d_ * slope(x));
        slotsPerUnit_ = 1.0 / (d_ * slope(halfway));
        double slots = unitsToGo * slotsPerUnit_;
        for (int round = 0; round < 3; ++round) {
            if (!(slots > 0 && slots < static_cast<double>(fastEnd_ - clearTo)))
                break;
            const long long guess = clearTo + wholeSlotsAtLeast(slots);
            const double before = approx(guess - 1), at = approx(guess);
            const bool beforeClear = guess - 1 == clearTo || d_ * (before - ahead_) < -margin_;
            const bool atClear = d_ * (at - ahead_) < -margin_;
            if (beforeClear && !atClear) {
                if (d_ * (at - ahead_) > margin_)
                    return found(guess, at);
                // On the edge itself: computed exactly.
                known_ = guess;
                knownApprox_ = at;
                knownByte_ = -1;
                const int v = exact(guess);
                if (v != sent_)
                    return foundExactly(guess, v);
                clearTo = guess;
                aClear = at;
                slots = 1; // the slot after
                continue;
            }
            const double stepSlope = d_ * (at - before);
            if (!(stepSlope > 0))
                break;
            if (atClear) {
                // Still behind at the guess: on from there.
                clearTo = guess;
                aClear = at;
                slots = d_ * (ahead_ - at) / stepSlope;
            } else {
                // Past it already at the slot before: back from there.
                slots = static_cast<double>(guess - 1 - clearTo) - d_ * (before - ahead_) / stepSlope;
            }
        }
        if (clearTo > known_) {
            known_ = clearTo;
            knownApprox_ = aClear;
            knownByte_ = -1;
        }
        return nextChangeSearched(clearTo + 1);
    }

    // The rounded position at slot n (not before the last from), as the
    // per-slot formula gives it.
    int valueAt(long long n)
    {
        if (n == nextSlot_)
            return nextValue_;
        known_ = n;
        knownApprox_ = approx(n);
        return knownValue();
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

    // Code 1's per-slot formula is monotone in the slot itself, not only its
    // curve: a division by a fixed S, a product with a fixed travel, a sum
    // with a fixed start and the rounding to a byte each keep the order of
    // their operand, however they round. So the rounded position leaves
    // sent_ once and for all, and the slot where the line crosses the edge
    // ahead, corrected by the formula at it and at the slot before, is
    // exactly the slot per-slot computing finds. sent_ is always the
    // formula's byte at an earlier slot (slot 0 gives the start itself), so
    // no slot from `from` on lies behind it: one slot that still rounds to
    // sent_ proves every slot before it back to `from` does.
    long long nextChangeOnLine(long long from)
    {
        if (from > slots_)
            return slots_ + 1;
        const int dir = (a2_ > 0) == (S_ > 0) ? 1 : -1;
        if (a2_ == 0 || sent_ == (dir > 0 ? 255 : 0))
            return slots_ + 1; // held at a limit, or not moving at all
        const double crossing = (sent_ + 0.5 * dir - a0_) / c1_;
        long long guess = slots_ + 1;
        if (!(crossing > static_cast<double>(from)))
            guess = from;
        else if (crossing < static_cast<double>(slots_))
            guess = wholeSlotsAtLeast(crossing);
        while (guess > from && exact(guess - 1) != sent_)
            --guess;
        for (; guess <= slots_; ++guess) {
            const int v = exact(guess);
            if (v != sent_)
                return foundExactly(guess, v);
        }
        return slots_ + 1;
    }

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

    // approx's derivative at slot x.
    double slope(double x) const
    {
        if constexpr (Code == 1)
            return c1_;
        else if constexpr (Code == 2)
            return x * (2 * c2_ + 3 * c3_ * x);
        else
            return x * (2 * c2_ + x * (3 * c3_ + 4 * c4_ * x));
    }

    // The byte at known_ from its approx, computed exactly only when approx
    // lies too near a rounding edge to tell. Notes whether approx was clear.
    int knownValue()
    {
        constexpr double kShift = 4503599627370496.0; // 2^52
        const double x = std::min(std::max(knownApprox_, -1.0), 256.0);
        const double r = (x + kShift) - kShift;
        if (std::fabs(x - r) < 0.5 - margin_) {
            knownByte_ = r < 0 ? 0 : (r > 255 ? 255 : static_cast<int>(r));
            return knownByte_;
        }
        knownByte_ = -1;
        return exact(known_);
    }

    // A change at slot n, where approx is a.
    long long found(long long n, double a)
    {
        known_ = n;
        knownApprox_ = a;
        nextSlot_ = n;
        nextValue_ = knownValue();
        return n;
    }

    // A change at slot n, computed exactly.
    long long foundExactly(long long n, int value)
    {
        nextSlot_ = n;
        nextValue_ = value;
        return n;
    }

    // The least whole number of slots not below x (x > 0 and not huge).
    static long long wholeSlotsAtLeast(double x)
    {
        auto whole = static_cast<long long>(x);
        return whole + (static_cast<double>(whole) < x);
    }

    // The zone of slot `from` onwards, and the edges of the position sent in it.
    void followZone(long long from = 0)
    {
        while (zoneEnd_[zone_] < from) {
            zoneStart_ = zoneEnd_[zone_] + 1;
            ++zone_;
        }
        const int dir = zoneDir_[zone_];
        d_ = dir;
        halfStep_ = 0.5 * d_;
        aheadLimit_ = dir == 0 ? -1 : (dir > 0 ? 255 : 0);
        behindLimit_ = dir > 0 ? 0 : 255;
        edgesOfSent();
    }

    // The edges of the position sent in the current zone: all a send changes.
    void edgesOfSent()
    {
        ahead_ = sent_ + halfStep_;
        behind_ = sent_ - halfStep_;
        // No edge beyond a limit: the position is held there.
        aheadOpen_ = aheadLimit_ >= 0 && sent_ != aheadLimit_;
        behindOpen_ = sent_ != behindLimit_;
        fastEnd_ = aheadOpen_ ? zoneEnd_[zone_] : 0;
    }

    long long nextChangeSearched(long long from)
    {
        while (from <= slots_) {
            followZone(from);
            const long long end = zoneEnd_[zone_];
            const long long at = d_ == 0 ? scanExactly(from, end) : searchMonotone(from, end);
            if (at <= end)
                return at;
            from = end + 1;
        }
        return slots_ + 1;
    }

    // Slot by slot, where nothing is proven.
    long long scanExactly(long long from, long long end)
    {
        for (; from <= end; ++from) {
            const int v = exact(from);
            if (v != sent_)
                return foundExactly(from, v);
        }
        return from;
    }

    // The first change in [from, end], a zone where E moves in direction d_;
    // end + 1 when there is none.
    long long searchMonotone(long long from, long long end)
    {
        // The edge behind: once approx is clear of it at one slot, E only
        // moves away from it for the rest of the zone.
        if (behindOpen_) {
            bool clear = known_ >= zoneStart_ && known_ < from && d_ * (knownApprox_ - behind_) > margin_;
            while (!clear) {
                if (from > end)
                    return from;
                const double a = approx(from);
                clear = d_ * (a - behind_) > margin_;
                if (clear) {
                    known_ = from;
                    knownApprox_ = a;
                    knownByte_ = -1;
                } else {
                    const int v = exact(from);
                    if (v != sent_)
                        return foundExactly(from, v);
                    ++from;
                }
            }
        }
        if (!aheadOpen_)
            return end + 1;
        // The edge ahead.
        while (from <= end) {
            const long long hit = firstNearEdge(from, end);
            if (hit > end)
                return hit;
            if (d_ * (knownApprox_ - ahead_) > margin_)
                return found(hit, knownApprox_);
            const int v = exact(hit); // on the edge itself
            if (v != sent_)
                return foundExactly(hit, v);
            from = hit + 1;
        }
        return from;
    }

    // The first slot in [from, end] at which approx is not clear of the edge
    // ahead: every slot before it is then proven behind the edge, because
    // approx is clear at the slot just before (or it is from). end + 1 when
    // approx stays clear throughout. Leaves the slot found and its approx
    // in known_.
    //
    // Newton's method on slots first: from a guess, the positions at it and
    // the slot before give the slope for the next guess. Then, if need be,
    // a bisection.
    long long firstNearEdge(long long from, long long end)
    {
        // lo: from - 1 or a slot where approx is clear; hi: end + 1 or a slot
        // where it is not.
        long long lo = from - 1, hi = end + 1;
        auto clearAt = [&](double a) { return d_ * (a - ahead_) < -margin_; };
        long long guess = from;
        if (slotsPerUnit_ > 0 && known_ == from - 1) {
            const double slots = d_ * (ahead_ - knownApprox_) * slotsPerUnit_;
            if (slots > 0)
                guess = slots < static_cast<double>(end - known_) ? known_ + wholeSlotsAtLeast(slots) : end;
        }
        double aHi = 0;
        for (int round = 0; round < 4 && guess > lo && guess < hi; ++round) {
            const double before = approx(guess - 1), at = approx(guess);
            const double slope = d_ * (at - before);
            if (clearAt(at)) {
                lo = guess;
            } else {
                hi = guess;
                aHi = at;
                if (guess - 1 <= lo || clearAt(before)) {
                    lo = guess - 1;
                    if (slope > 0)
                        slotsPerUnit_ = 1.0 / slope;
                    break;
                }
                hi = guess - 1;
                aHi = before;
            }
            if (!(slope > 0))
                break;
            const double further = d_ * (ahead_ - (clearAt(at) ? at : before)) / slope;
            const long long base = clearAt(at) ? guess : guess - 1;
            if (further >= 0)
                guess = further < static_cast<double>(end - base) ? base + wholeSlotsAtLeast(further) : end;
            else
                guess = -further < static_cast<double>(base - lo) ? base - static_cast<long long>(-further) : lo + 1;
        }
        while (hi - lo > 1) {
            const long long mid = lo + (hi - lo) / 2;
            const double a = approx(mid);
            if (clearAt(a)) {
                lo = mid;
            } else {
                hi = mid;
                aHi = a;
            }
        }
        if (hi <= end) {
            known_ = hi;
            knownApprox_ = aHi;
            knownByte_ = -1;
        }
        return hi;
    }

    // The sign of E's slope over slots [z0, z1] when it is sure: 1 rising, -1
    // falling, 0 not proven. E'(n) is a positive factor times q: code 2
    // q(n) = 2 a2 + 3 a3 n, code 3 q(t) = 2 a2 + 3 a3 t + 4 a4 t^2 at the
    // slot's time t. A value of q is trusted only well clear of its own
    // rounding.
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
    int zone_ = 0; // the zone of the last search; only moves forward
    long long zoneStart_ = 1;

    // The position sent and its edges in the current zone.
    int sent_ = 0;
    double d_ = 0; // the zone's direction: 1, -1, or 0 where not proven
    double ahead_ = 0, behind_ = 0;
    double halfStep_ = 0; // half a position in the zone's direction
    int aheadLimit_ = -1; // the limit ahead (-1: no direction), and behind
    int behindLimit_ = 255;
    bool aheadOpen_ = false, behindOpen_ = false;
    long long fastEnd_ = 0; // the zone's end where the quick search may run, else 0

    long long nextSlot_ = 0; // the last change found, and its byte
    int nextValue_ = 0;
    long long known_ = 0; // a slot whose approx is at hand (0: none)
    double knownApprox_ = 0;
    int knownByte_ = -1;      // what approx at known_ rounds to clearly, or -1
    double slotsPerUnit_ = 0; // how the curve moved at the last edge (0: unknown)
};

} // namespace kalvor
