#pragma once
// One moving servo's curve during a move, in the three ways the change
// search knows a position at a slot:
//   exact(n)   the motion law, bit for bit: what goes on the line;
//   approx(n)  the same curve as a plain polynomial in n, cheaper, and
//              within margin of exact(n) before rounding;
//   E(n)       the true curve, within half the margin of both.
// The move splits into zones where E is proven monotone (or left to be
// computed slot by slot). In a monotone zone, approx at one slot proves on
// which side of a rounding edge every earlier (or later) slot of the zone
// lies, so only a position within margin of an edge is ever computed
// exactly.
#include <algorithm>
#include <cmath>

#include "motion/motion_law.h"

namespace kalvor {

template <int Code> class ServoCurve {
public:
    static constexpr int kMaxZones = 24;

    // Servo j of the move.
    void start(const StreamPlan::Move& mv, int j, int baud)
    {
        a0_ = mv.a0[j];
        a2_ = mv.a2[j];
        a3_ = mv.a3[j];
        a4_ = mv.a4[j];
        S_ = mv.S;
        baud_ = baud;
        slots_ = mv.slots;
        first_ = mv.first[j];
        // |approx - E| stays a thousandth of the slack (a few roundings on
        // terms the slack allows 1e-12 of), |exact - E| within the slack.
        margin_ = 2 * slack(mv, j, baud);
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
        slope1_ = 2 * c2_;
        slope2_ = 3 * c3_;
        slope3_ = 4 * c4_;
        bend1_ = 6 * c3_;
        bend2_ = 12 * c4_;
        buildZones(baud);
    }

    // The position the servo stood at when the move began.
    int first() const { return first_; }
    double margin() const { return margin_; }
    int zones() const { return zones_; }
    long long zoneEnd(int z) const { return zoneEnd_[z]; }
    // 1 rising, -1 falling, 0 not proven.
    int zoneDirection(int z) const { return zoneDir_[z]; }

    // The motion law's byte at slot n.
    int exact(long long n) const
    {
        const SlotTime time = slotTime<Code>(slotCount(n), S_, baud_);
        return static_cast<int>(roundedByte(positionAt<Code>(time, a0_, a2_, a3_, a4_)));
    }

    double approx(double x) const
    {
        if constexpr (Code == 1)
            return a0_ + c1_ * x;
        else if constexpr (Code == 2)
            return a0_ + x * x * (c2_ + c3_ * x);
        else
            return a0_ + x * x * (c2_ + x * (c3_ + x * c4_));
    }

    // approx's derivative at slot x: only ever a guide for where to look.
    double slope([[maybe_unused]] double x) const
    {
        if constexpr (Code == 1)
            return c1_;
        else if constexpr (Code == 2)
            return x * (slope1_ + slope2_ * x);
        else
            return x * (slope1_ + x * (slope2_ + slope3_ * x));
    }

    // slope's derivative at slot x.
    double curvature([[maybe_unused]] double x) const
    {
        if constexpr (Code == 1)
            return 0.0;
        else if constexpr (Code == 2)
            return slope1_ + bend1_ * x;
        else
            return slope1_ + x * (bend1_ + bend2_ * x);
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

private:
    // Bounds the error of the computed positions against the exact curve
    // over the whole move, very generously: doubles carry 53 bits, the
    // bound is 1e-12 of the terms' size. Code 3 rounds its time to single
    // precision, which moves the position by at most the curve's speed
    // times half a single ulp of t.
    static double slack(const StreamPlan::Move& mv, int j, int baud)
    {
        const double nMax = static_cast<double>(mv.slots);
        const double a2 = std::fabs(mv.a2[j]), a3 = std::fabs(mv.a3[j]), a4 = std::fabs(mv.a4[j]);
        double terms = std::fabs(mv.a0[j]), timing = 0;
        if constexpr (Code == 1) {
            terms += a2 * nMax / std::fabs(static_cast<double>(mv.S));
        } else if constexpr (Code == 2) {
            terms += a2 * nMax * nMax + a3 * nMax * nMax * nMax;
        } else {
            const double t = 30.0 * nMax / baud * (1 + 1e-6);
            terms += a2 * t * t + a3 * t * t * t + a4 * t * t * t * t;
            const double speed = 2 * a2 * t + 3 * a3 * t * t + 4 * a4 * t * t * t;
            timing = speed * t * 0x1p-23;
        }
        return 1e-12 * terms + timing + 1e-12;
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
        if (count == 2 && turns[1] < turns[0])
            std::swap(turns[0], turns[1]);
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

    double a0_ = 0, a2_ = 0, a3_ = 0, a4_ = 0, S_ = 0;
    double c1_ = 0, c2_ = 0, c3_ = 0, c4_ = 0, k_ = 0;
    double slope1_ = 0, slope2_ = 0, slope3_ = 0, bend1_ = 0, bend2_ = 0; // slope's and curvature's
    double margin_ = 0;
    int baud_ = 0;
    int first_ = 0;
    long long slots_ = 0;

    // Left uninitialised: start() fills what a move uses.
    long long zoneEnd_[kMaxZones];
    signed char zoneDir_[kMaxZones];
    int zones_ = 0;
};

} // namespace kalvor
