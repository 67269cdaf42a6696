#pragma once
// The transitions of one servo's rounded position over a run of slots inside
// one zone of its curve: the very slots and bytes that computing each slot
// gives, found mostly without computing the slots between them.
//
// A walk depends on the curve alone, not on what the slot loop sends: it
// starts from the byte the law gives at the slot before its first, and is
// stepped as the slot loop needs its transitions, a few at a time.
#include "motion/servo_curve.h"

namespace kalvor {

// From this slot on, the servo's rounded position is value.
struct Transition {
    int slot;
    int value;
};

template <int Code> class TransitionWalk {
public:
    // At most this many transitions come out of one quickStep() or step().
    static constexpr int kMostPerStep = 16;

    // Slots [from, to] of a zone going in direction dir (0: not proven), the
    // rounded position at slot from - 1 being valueBefore; inZone when that
    // slot belongs to the zone too. The transitions go to out, which has
    // room for kMostPerStep more than are taken away with takenAll().
    void start(const ServoCurve<Code>& curve, long long from, long long to, int dir, bool inZone, int valueBefore,
               Transition* out)
    {
        curve_ = &curve;
        out_ = out;
        count_ = 0;
        setKnown(from - 1);
        to_ = to;
        value_ = valueBefore;
        margin_ = curve.margin();
        d_ = dir;
        halfStep_ = 0.5 * d_;
        aheadLimit_ = dir == 0 ? -1 : (dir > 0 ? 255 : 0);
        behindLimit_ = dir > 0 ? 0 : 255;
        approxKnown_ = curve.approx(static_cast<double>(known_));
        if constexpr (Code == 1)
            slotsPerUnit_ = 1 / std::fabs(curve.slope(0));
        // The straight line's formula itself never turns back (see exact), so
        // nothing lies behind; otherwise the slot before, when in the zone,
        // may already prove the edge behind left for good.
        behindClear_ = dir != 0 &&
            (Code == 1 || value_ == behindLimit_ || (inZone && d_ * (approxKnown_ - (value_ - halfStep_)) > margin_));
        steady_ = behindClear_ && value_ != aheadLimit_;
    }

    int count() const { return count_; }
    // The transitions found so far are taken: the next go to out again.
    void takenAll() { count_ = 0; }

    // The next transition where the walk keeps its pace, written when
    // slotsFor's guess (or one more along the chord) is proven at once:
    // approx past the edge and clear of every edge at the guess, and clear
    // behind it at the slot before. Also ends the walk when approx at its
    // end is still behind the edge. Does nothing and says false otherwise,
    // for step() to take over.
    [[gnu::always_inline]] bool quickStep()
    {
        if (!steady_)
            return false;
        const double edge = value_ + halfStep_;
        const double units = d_ * (edge - approxKnown_);
        if (!(units > 0))
            return false;
        const double slots = slotsFor(units);
        if (!(slots < static_cast<double>(to_ - known_))) {
            // The edge lies beyond the walk's end, if approx there says so.
            if (!(d_ * (curve_->approx(static_cast<double>(to_)) - edge) < -margin_))
                return false;
            setKnown(to_);
            steady_ = false;
            return true;
        }
        // In doubles (whole numbers, exact), which saves the conversions on
        // the way from one transition to the next.
        const double knownAt = knownAt_;
        double guessAt = knownAt + wholeSlotsAtLeastAsDouble(slots);
        long long guess = static_cast<long long>(guessAt);
        double at = curve_->approx(guessAt);
        double before = guessAt - 1 == knownAt ? approxKnown_ : curve_->approx(guessAt - 1);
        if (d_ * (at - edge) < -margin_) {
            // Short of the edge (the parabola is only near the curve): on
            // along the chord from known_, which is closer still.
            const double chord = d_ * (at - approxKnown_) / static_cast<double>(guess - known_);
            const double further = d_ * (edge - at) / chord;
            if (!(chord > 0 && further < static_cast<double>(to_ - guess)))
                return false;
            const long long past = guess + wholeSlotsAtLeast(further);
            before = past - 1 == guess ? at : curve_->approx(static_cast<double>(past - 1));
            at = curve_->approx(static_cast<double>(past));
            guess = past;
            guessAt = static_cast<double>(past);
        }
        if (!(d_ * (before - edge) < -margin_))
            return false;
        if (!(d_ * (at - edge) > margin_)) {
            if constexpr (Code == 1)
                return onTheEdge(guess, at, edge);
            return false;
        }
        // Mostly one position on, clear of the edge after it too.
        int v = value_ + static_cast<int>(d_);
        if (!(d_ * (at - (edge + d_)) < -margin_)) {
            v = curve_->clearByte(at);
            if (v < 0)
                return false;
        }
        out_[count_++] = {static_cast<int>(guess), v};
        value_ = v;
        steady_ = v != aheadLimit_;
        known_ = guess;
        knownAt_ = guessAt;
        approxKnown_ = at;
        return true;
    }
    const Transition* out() const { return out_; }

    // Goes on to the next transition, or a little further where the slots
    // are computed one by one. False once the walk has reached its end.
    bool step()
    {
        if (known_ >= to_)
            return false;
        if (d_ == 0) {
            // Nothing proven: slot by slot, a few at a time.
            const long long stop = std::min(to_, known_ + kMostPerStep);
            for (long long n = known_ + 1; n <= stop; ++n) {
                const int v = curve_->exact(n);
                if (v != value_)
                    emit(n, v);
            }
            setKnown(stop);
            return known_ < to_;
        }
        if (!behindClear_ && !proveBehind())
            return known_ < to_;
        if (value_ == aheadLimit_) {
            // Held at the limit for the rest of the zone.
            setKnown(to_);
            return false;
        }
        const double edge = value_ + halfStep_;
        const long long at = firstNearEdge(edge);
        if (at > to_) {
            setKnown(to_);
            return false;
        }
        setKnown(at);
        approxKnown_ = foundApprox_;
        if (d_ * (foundApprox_ - edge) > margin_) {
            const int v = curve_->clearByte(foundApprox_);
            if (v >= 0) {
                // Clear of every edge: also clear of the new position's edge
                // behind.
                emit(at, v);
                return known_ < to_;
            }
        }
        // On the edge itself: computed exactly.
        const int v = curve_->exact(at);
        if (v != value_) {
            behindClear_ = false;
            emit(at, v);
        }
        return known_ < to_;
    }

private:
    void setKnown(long long n)
    {
        known_ = n;
        knownAt_ = static_cast<double>(n);
    }

    // A straight line meets edges on the very slot often (travels and slot
    // counts of whole numbers): the formula then decides, and never turns
    // back, so that the walk keeps its pace. approx at guess lies within the
    // margin of edge, and the slot before is behind it.
    bool onTheEdge(long long guess, double at, double edge)
    {
        if (!(d_ * (at - edge) > -margin_))
            return false; // not there yet: a guess too short
        const int v = curve_->exact(guess);
        setKnown(guess);
        approxKnown_ = at;
        if (v != value_) {
            emit(guess, v);
            return true;
        }
        // It rounded back: the next slot is past the edge.
        if (guess == to_)
            return true;
        const double after = curve_->approx(static_cast<double>(guess + 1));
        const int next = curve_->clearByte(after);
        if (next < 0 || !(d_ * (after - edge) > margin_))
            return true;
        emit(guess + 1, next);
        setKnown(guess + 1);
        approxKnown_ = after;
        return true;
    }

    void emit(long long n, int v)
    {
        out_[count_++] = {static_cast<int>(n), v};
        value_ = v;
        steady_ = behindClear_ && v != aheadLimit_;
    }

    // Once approx is clear of the edge behind at one slot of a monotone
    // zone, E only moves away from it for the rest of the zone. Until then
    // the slots are computed exactly, one per call.
    bool proveBehind()
    {
        if (value_ != behindLimit_) {
            const long long n = known_ + 1;
            const double a = curve_->approx(static_cast<double>(n));
            if (!(d_ * (a - (value_ - halfStep_)) > margin_)) {
                const int v = curve_->exact(n);
                setKnown(n);
                approxKnown_ = a;
                if (v != value_)
                    emit(n, v);
                return false;
            }
        }
        behindClear_ = true;
        steady_ = value_ != aheadLimit_;
        return true;
    }

    // How many slots after known_ the curve has moved on by units (> 0): a
    // straight line at its one pace, any other curve where its parabola at
    // known_ (its slope and how that changes) gets there. Only a guess;
    // infinite or NaN where the parabola does not get there.
    double slotsFor(double units) const
    {
        if constexpr (Code == 1) {
            return units * slotsPerUnit_;
        } else {
            const double x = knownAt_;
            const double slope = d_ * curve_->slope(x), bend = d_ * curve_->curvature(x);
            const double square = slope * slope + 2 * bend * units;
            const double pace = slope + std::sqrt(square > 0 ? square : 0.0);
            return pace > 0 ? 2 * units / pace : HUGE_VAL;
        }
    }

    // wholeSlotsAtLeast as a double, for 0 < x < 2^51, in fewer steps: x a
    // hair under a half further, rounded to the nearest whole number. A
    // guess a hair past a slot is taken as that slot, as there.
    static double wholeSlotsAtLeastAsDouble(double x)
    {
        constexpr double kShift = 4503599627370496.0; // 2^52: rounds to a whole number
        const double whole = ((x + (0.5 - 1e-9)) + kShift) - kShift;
        return whole < 1 ? 1.0 : whole;
    }

    // The least whole number of slots not below x (x > 0 and not huge),
    // and at least one. A guess that lands exactly on a slot is taken as
    // that slot, not the next, whatever the last bit of x.
    static long long wholeSlotsAtLeast(double x)
    {
        x *= 1 - 1e-12;
        auto whole = static_cast<long long>(x);
        whole += static_cast<double>(whole) < x;
        return whole < 1 ? 1 : whole;
    }

    // The first slot after known_, up to to_, at which approx is not clear of
    // edge: every slot before it is then proven behind the edge, because
    // approx is clear at the slot just before (or that slot is known_) and E
    // is monotone. to_ + 1 when approx stays clear throughout. Leaves approx
    // at the slot found in foundApprox_.
    //
    // The first guess is slotsFor's; the guess and the slot before it prove
    // it. When it misses, Newton's method on slots within what is known,
    // else halving it.
    long long firstNearEdge(double edge)
    {
        // lo: known_ or a slot where approx is clear; hi: to_ + 1 or a slot
        // where it is not.
        long long lo = known_, hi = to_ + 1;
        auto clearAt = [&](double a) { return d_ * (a - edge) < -margin_; };
        // A guess strictly inside (lo, hi), or halfway when there is none
        // (0: the slope gave no guess).
        auto inside = [&](long long guess) { return guess > lo && guess < hi ? guess : lo + (hi - lo) / 2; };
        // At or past the edge at known_ (it rounded back on the edge
        // itself): most likely the slot after.
        long long guess = known_ + 1;
        const double units = d_ * (edge - approxKnown_);
        if (units > 0) {
            const double slots = slotsFor(units);
            guess = slots < static_cast<double>(hi - lo) ? lo + wholeSlotsAtLeast(slots) : hi - 1;
        }
        double aHi = 0;
        for (int round = 0; round < 6 && hi - lo > 1; ++round) {
            guess = inside(guess);
            const double at = curve_->approx(static_cast<double>(guess));
            if (clearAt(at)) {
                lo = guess;
                const double slope = d_ * curve_->slope(static_cast<double>(guess));
                const double further = d_ * (edge - at) / slope;
                if (!(slope > 0))
                    guess = 0;
                else
                    guess = further < static_cast<double>(hi - lo) ? lo + wholeSlotsAtLeast(further) : hi - 1;
            } else {
                hi = guess;
                aHi = at;
                if (guess - 1 == lo)
                    break;
                const double before = curve_->approx(static_cast<double>(guess - 1));
                if (clearAt(before)) {
                    lo = guess - 1;
                    break;
                }
                // Past the edge already at the slot before: back from there.
                hi = guess - 1;
                aHi = before;
                const double slope = d_ * curve_->slope(static_cast<double>(hi));
                const double back = d_ * (before - edge) / slope;
                if (!(slope > 0))
                    guess = 0;
                else
                    guess = back < static_cast<double>(hi - lo) ? hi - static_cast<long long>(back) : lo + 1;
            }
        }
        while (hi - lo > 1) {
            const long long mid = lo + (hi - lo) / 2;
            const double a = curve_->approx(static_cast<double>(mid));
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

    const ServoCurve<Code>* curve_ = nullptr;
    Transition* out_ = nullptr;
    int count_ = 0;

    long long known_ = 0; // every slot up to here is listed; it rounds to value_
    double knownAt_ = 0;  // the same as a double, at hand
    long long to_ = 0;
    int value_ = 0;

    double margin_ = 0;
    double d_ = 0;        // the zone's direction: 1, -1, or 0 where nothing is proven
    double halfStep_ = 0; // half a position in the zone's direction
    int aheadLimit_ = -1; // the limit ahead (-1: no direction), and behind
    int behindLimit_ = 255;
    bool behindClear_ = false; // E has left the edge behind value_ for good
    bool steady_ = false;      // behindClear_, in a proven zone, with an edge ahead

    double approxKnown_ = 0;  // approx at known_
    double slotsPerUnit_ = 0; // a straight line's, all along
    double foundApprox_ = 0;
};

} // namespace kalvor
