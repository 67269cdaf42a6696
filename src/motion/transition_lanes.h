#pragma once
// Transition walks stepped eight at a time in the lanes of 512-bit vectors,
// where the processor has them.
//
// A walk's steady pace (TransitionWalk::quickStep) is one long chain of
// dependent arithmetic per transition: one walk at a time leaves the
// processor mostly waiting, and even side by side it holds only two or
// three walks' worth of instructions in flight. In vector lanes one chain
// serves eight walks, and a few groups of lanes keep several chains going.
// Only the steady pace runs in the lanes (with the walk's second tries: on
// along the chord, back along the slope, a straight line's edge decided by
// its formula); whatever it cannot prove there the walk takes from where the
// lane left it, one step of its own, exactly as when walked alone. A walk
// that keeps failing in its lane is given back, to be walked alone. The
// lanes prove with the same margins as the walk, so the transitions are the
// same; only their guesses differ (a square root and divisions to 14 bits,
// a third-order correction), and a guess decides nothing.
#include <cstdint>

#include "motion/transition_walk.h"

#if defined(__x86_64__) && defined(__GNUC__)
// GCC 12 takes the undefined vectors inside some of the intrinsics for
// values used before they are set.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#endif

namespace kalvor {

// Whether this processor (and its system) runs the lanes.
inline bool vectorLanesAvailable()
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool available = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    return available;
#else
    return false;
#endif
}

#if defined(__x86_64__) && defined(__GNUC__)
#define KALVOR_LANES 1
#define KALVOR_LANES_TARGET __attribute__((target("avx512f,avx512dq")))

template <int Code> class TransitionLanes {
public:
    static constexpr int kLanes = 8;
    static constexpr int kMaxGroups = 4;

    // Begins to walk walks[0..count) in lanes. A walk whose quick steps keep
    // failing (its edges lie within the margin of many slots, say) is given
    // back: its index goes to givenBack, for walking one at a time.
    void begin(TransitionWalk<Code>* walks, int count, int* givenBack)
    {
        walks_ = walks;
        count_ = count;
        givenBack_ = givenBack;
        givenBackCount_ = 0;
        nextWalk_ = 0;
        groups_ = count / kLanes > 0 ? count / kLanes : 1;
        groups_ = groups_ < kMaxGroups ? groups_ : kMaxGroups;
        for (int g = 0; g < groups_; ++g) {
            Group& group = group_[g];
            group.live = 0;
            group.steady = 0;
            group.behind = 0;
            group.directed = 0;
            group.failedOnce = 0;
            group.failedTwice = 0;
            for (int i = 0; i < kLanes; ++i)
                takeNext(group, i);
        }
    }

    // One step of every lane; false once every walk has ended or been given
    // back.
    KALVOR_LANES_TARGET bool step()
    {
        bool any = false;
        for (int g = 0; g < groups_; ++g)
            if (group_[g].live) {
                stepGroup(group_[g]);
                any = true;
            }
        return any;
    }

    // How many walks were given back.
    int givenBack() const { return givenBackCount_; }

private:
    struct Group {
        // The walk's state: what its quick step reads and changes.
        alignas(64) double knownAt[kLanes];
        alignas(64) double approxKnown[kLanes];
        alignas(64) double value[kLanes];
        alignas(64) std::int64_t outAt[kLanes]; // where its next transition goes
        // Fixed for the walk.
        alignas(64) double to[kLanes];
        alignas(64) double d[kLanes];
        alignas(64) double halfStep[kLanes];
        alignas(64) double margin[kLanes];
        alignas(64) double aheadLimit[kLanes];
        alignas(64) double behindLimit[kLanes];
        // Its curve's coefficients (a straight line: a0 and c1, with its
        // slots per unit in s1).
        alignas(64) double a0[kLanes], c1[kLanes], c2[kLanes], c3[kLanes], c4[kLanes];
        alignas(64) double s1[kLanes], s2[kLanes], s3[kLanes], b1[kLanes], b2[kLanes];
        alignas(64) double a2[kLanes], S[kLanes]; // code 1's formula
        int walk[kLanes];

        unsigned live;   // lanes holding a walk
        unsigned steady; // and of those, the ones at their steady pace
        unsigned behind; // the ones clear of the edge behind for good
        unsigned directed; // the ones in a zone proven monotone
        // The ones whose last step, and last two steps, failed in the lane.
        unsigned failedOnce, failedTwice;
    };

    // Lane i takes the next walk not yet begun, or stays empty.
    void takeNext(Group& group, int i)
    {
        const unsigned bit = 1u << i;
        group.live &= ~bit;
        group.steady &= ~bit;
        if (nextWalk_ == count_)
            return;
        const int w = nextWalk_++;
        const TransitionWalk<Code>& walk = walks_[w];
        const ServoCurve<Code>& curve = *walk.curve_;
        group.walk[i] = w;
        group.failedOnce &= ~bit;
        group.failedTwice &= ~bit;
        group.to[i] = static_cast<double>(walk.to_);
        group.d[i] = walk.d_;
        group.halfStep[i] = walk.halfStep_;
        group.margin[i] = walk.margin_;
        group.aheadLimit[i] = walk.aheadLimit_;
        group.behindLimit[i] = walk.behindLimit_;
        group.directed = walk.d_ != 0 ? group.directed | bit : group.directed & ~bit;
        group.a0[i] = curve.a0_;
        group.c1[i] = curve.c1_;
        group.c2[i] = curve.c2_;
        group.c3[i] = curve.c3_;
        group.c4[i] = curve.c4_;
        group.s1[i] = Code == 1 ? walk.slotsPerUnit_ : curve.slope1_;
        group.s2[i] = curve.slope2_;
        group.s3[i] = curve.slope3_;
        group.b1[i] = curve.bend1_;
        group.b2[i] = curve.bend2_;
        group.a2[i] = curve.a2_;
        group.S[i] = curve.S_;
        group.live |= bit;
        load(group, i);
    }

    // Lane i from its walk's state.
    void load(Group& group, int i)
    {
        const TransitionWalk<Code>& walk = walks_[group.walk[i]];
        group.knownAt[i] = walk.knownAt_;
        group.approxKnown[i] = walk.approxKnown_;
        group.value[i] = walk.value_;
        group.outAt[i] = reinterpret_cast<std::int64_t>(walk.out_ + walk.count_);
        const unsigned bit = 1u << i;
        group.steady = walk.steady_ ? group.steady | bit : group.steady & ~bit;
        group.behind = walk.behindClear_ ? group.behind | bit : group.behind & ~bit;
    }

    // Lane i's walk has listed its last transition: the lane takes the next.
    void finish(Group& group, int i)
    {
        TransitionWalk<Code>& walk = walks_[group.walk[i]];
        walk.count_ = static_cast<int>(reinterpret_cast<Transition*>(group.outAt[i]) - walk.out_);
        walk.setKnown(walk.to_);
        walk.steady_ = false;
        takeNext(group, i);
    }

    // Lane i's walk takes one step of its own from where the lane stands.
    void stepAlone(Group& group, int i)
    {
        TransitionWalk<Code>& walk = walks_[group.walk[i]];
        walk.knownAt_ = group.knownAt[i];
        walk.known_ = static_cast<long long>(group.knownAt[i]);
        walk.approxKnown_ = group.approxKnown[i];
        walk.value_ = static_cast<int>(group.value[i]);
        walk.count_ = static_cast<int>(reinterpret_cast<Transition*>(group.outAt[i]) - walk.out_);
        walk.steady_ = (group.steady >> i) & 1;
        walk.behindClear_ = (group.behind >> i) & 1;
        const unsigned bit = 1u << i;
        if (!walk.quickStep() && !walk.step()) {
            takeNext(group, i);
        } else if (walk.d_ != 0 && (group.failedTwice & bit)) {
            givenBack_[givenBackCount_++] = group.walk[i];
            takeNext(group, i);
        } else {
            group.failedTwice |= group.failedOnce & bit;
            group.failedOnce |= bit;
            load(group, i);
        }
    }

    KALVOR_LANES_TARGET static __m512d approx(const Group& g, __m512d x)
    {
        const __m512d a0 = _mm512_load_pd(g.a0);
        if constexpr (Code == 1) {
            return _mm512_add_pd(a0, _mm512_mul_pd(_mm512_load_pd(g.c1), x));
        } else if constexpr (Code == 2) {
            const __m512d inner = _mm512_add_pd(_mm512_load_pd(g.c2), _mm512_mul_pd(_mm512_load_pd(g.c3), x));
            return _mm512_add_pd(a0, _mm512_mul_pd(_mm512_mul_pd(x, x), inner));
        } else {
            __m512d inner = _mm512_add_pd(_mm512_load_pd(g.c3), _mm512_mul_pd(x, _mm512_load_pd(g.c4)));
            inner = _mm512_add_pd(_mm512_load_pd(g.c2), _mm512_mul_pd(x, inner));
            return _mm512_add_pd(a0, _mm512_mul_pd(_mm512_mul_pd(x, x), inner));
        }
    }

    // approx's derivative (ServoCurve::slope).
    KALVOR_LANES_TARGET static __m512d slopeAt(const Group& g, __m512d x)
    {
        const __m512d s1 = _mm512_load_pd(g.s1);
        if constexpr (Code == 1) {
            return _mm512_load_pd(g.c1);
        } else if constexpr (Code == 2) {
            return _mm512_mul_pd(x, _mm512_add_pd(s1, _mm512_mul_pd(_mm512_load_pd(g.s2), x)));
        } else {
            const __m512d inner = _mm512_add_pd(_mm512_load_pd(g.s2), _mm512_mul_pd(_mm512_load_pd(g.s3), x));
            return _mm512_mul_pd(x, _mm512_add_pd(s1, _mm512_mul_pd(x, inner)));
        }
    }

    // The per-slot formula of a straight line (ServoCurve::exact), operation
    // by operation, as a byte. Spelled out with the rounding given, so that
    // no multiplication and addition are ever fused into one.
    KALVOR_LANES_TARGET static __m512d exactLine(const Group& g, __m512d n)
    {
        constexpr int kRound = _MM_FROUND_CUR_DIRECTION;
        const __m512d nd = _mm512_cvtps_pd(_mm512_cvtpd_ps(n)); // a single-precision count
        const __m512d ratio = _mm512_div_round_pd(nd, _mm512_load_pd(g.S), kRound);
        __m512d x = _mm512_add_round_pd(_mm512_load_pd(g.a0), _mm512_mul_round_pd(_mm512_load_pd(g.a2), ratio, kRound),
                                        kRound);
        // NaN to 0, then held within 0..255, as roundedByte.
        x = _mm512_min_pd(_mm512_max_pd(x, _mm512_setzero_pd()), _mm512_set1_pd(255.0));
        return _mm512_roundscale_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    }

    // ServoCurve::clearByte: the byte a rounds to, in the lanes where it
    // lies clear of both edges.
    KALVOR_LANES_TARGET static __m512d clearByte(__m512d a, __m512d margin, __mmask8& clear)
    {
        const __m512d x = _mm512_min_pd(_mm512_max_pd(a, _mm512_set1_pd(-1.0)), _mm512_set1_pd(256.0));
        const __m512d r = _mm512_roundscale_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m512d off = _mm512_abs_pd(_mm512_sub_pd(x, r));
        clear = _mm512_cmp_pd_mask(off, _mm512_sub_pd(_mm512_set1_pd(0.5), margin), _CMP_LT_OQ);
        return _mm512_min_pd(_mm512_max_pd(r, _mm512_setzero_pd()), _mm512_set1_pd(255.0));
    }

    // d * (a - b) compared with c.
    KALVOR_LANES_TARGET static __mmask8 beyond(__m512d d, __m512d a, __m512d b, __m512d c, int predicate)
    {
        return _mm512_cmp_pd_mask(_mm512_mul_pd(d, _mm512_sub_pd(a, b)), c, predicate);
    }

    // The quick step of every steady lane, as TransitionWalk::quickStep
    // takes it when it proves a transition; the other lanes step alone.
    KALVOR_LANES_TARGET void stepGroup(Group& g)
    {
        const __m512d zero = _mm512_setzero_pd();
        const __m512d one = _mm512_set1_pd(1.0);
        const __m512d d = _mm512_load_pd(g.d);
        const __m512d value = _mm512_load_pd(g.value);
        const __m512d knownAt = _mm512_load_pd(g.knownAt);
        const __m512d approxKnown = _mm512_load_pd(g.approxKnown);
        const __m512d to = _mm512_load_pd(g.to);
        const __m512d margin = _mm512_load_pd(g.margin);
        const __m512d negMargin = _mm512_sub_pd(zero, margin);

        const __m512d halfStep = _mm512_load_pd(g.halfStep);

        // A lane not yet clear of the edge behind it (TransitionWalk::
        // proveBehind) is steady from here when approx is clear of it at the
        // next slot, as it mostly is; otherwise its walk computes that slot.
        if (const unsigned unproven = g.live & ~g.steady & ~g.behind & g.directed) {
            const __mmask8 open = static_cast<__mmask8>(unproven) &
                _mm512_cmp_pd_mask(value, _mm512_load_pd(g.aheadLimit), _CMP_NEQ_UQ) &
                _mm512_cmp_pd_mask(knownAt, to, _CMP_LT_OQ);
            const __m512d next = approx(g, _mm512_add_pd(knownAt, one));
            const __mmask8 clear = open &
                (_mm512_cmp_pd_mask(value, _mm512_load_pd(g.behindLimit), _CMP_EQ_OQ) |
                 beyond(d, next, _mm512_sub_pd(value, halfStep), margin, _CMP_GT_OQ));
            g.behind |= clear;
            g.steady |= clear;
        }

        const __m512d edge = _mm512_add_pd(value, halfStep);
        const __m512d units = _mm512_mul_pd(d, _mm512_sub_pd(edge, approxKnown));
        __mmask8 ok = static_cast<__mmask8>(g.steady) & _mm512_cmp_pd_mask(units, zero, _CMP_GT_OQ);

        // slotsFor.
        __m512d slots;
        if constexpr (Code == 1) {
            slots = _mm512_mul_pd(units, _mm512_load_pd(g.s1));
        } else {
            const __m512d x = knownAt;
            const __m512d s1 = _mm512_load_pd(g.s1);
            // The slope's own slope (ServoCurve::curvature).
            __m512d bend;
            if constexpr (Code == 2) {
                bend = _mm512_add_pd(s1, _mm512_mul_pd(_mm512_load_pd(g.b1), x));
            } else {
                const __m512d bendInner = _mm512_add_pd(_mm512_load_pd(g.b1), _mm512_mul_pd(_mm512_load_pd(g.b2), x));
                bend = _mm512_add_pd(s1, _mm512_mul_pd(x, bendInner));
            }
            const __m512d slope = _mm512_mul_pd(d, slopeAt(g, x));
            bend = _mm512_mul_pd(d, bend);
            const __m512d two = _mm512_set1_pd(2.0);
            const __m512d square =
                _mm512_add_pd(_mm512_mul_pd(slope, slope), _mm512_mul_pd(_mm512_mul_pd(two, bend), units));
            // Square root and division to 14 bits: a guess needs no more,
            // and the full ones would hold up every lane.
            const __m512d positive = _mm512_max_pd(square, _mm512_set1_pd(1e-300));
            const __m512d root = _mm512_mul_pd(positive, _mm512_rsqrt14_pd(positive));
            const __m512d pace = _mm512_add_pd(slope, root);
            ok &= _mm512_cmp_pd_mask(pace, zero, _CMP_GT_OQ);
            slots = _mm512_mul_pd(_mm512_mul_pd(two, units), _mm512_rcp14_pd(pace));
            // One Newton step on the cubic: the curve's third derivative
            // (jerk) takes the guess most of the rest of the way. A guess
            // that misses costs a step alone, many times this.
            __m512d jerk = _mm512_mul_pd(_mm512_set1_pd(6.0), _mm512_load_pd(g.c3));
            if constexpr (Code == 3)
                jerk = _mm512_add_pd(jerk, _mm512_mul_pd(_mm512_mul_pd(_mm512_set1_pd(24.0), _mm512_load_pd(g.c4)), x));
            jerk = _mm512_mul_pd(d, jerk);
            const __m512d s2 = _mm512_mul_pd(slots, slots);
            const __m512d miss = _mm512_mul_pd(_mm512_mul_pd(jerk, _mm512_set1_pd(1.0 / 6.0)), _mm512_mul_pd(s2, slots));
            const __m512d rate = _mm512_add_pd(_mm512_add_pd(slope, _mm512_mul_pd(bend, slots)),
                                               _mm512_mul_pd(_mm512_mul_pd(jerk, _mm512_set1_pd(0.5)), s2));
            const __m512d corrected = _mm512_sub_pd(slots, _mm512_mul_pd(miss, _mm512_rcp14_pd(rate)));
            slots = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(rate, zero, _CMP_GT_OQ), slots, corrected);
        }
        // Within the walk (NaN or infinity fails too). Beyond it, the walk
        // ends when approx at its end is still behind the edge.
        const __mmask8 within = _mm512_cmp_pd_mask(slots, _mm512_sub_pd(to, knownAt), _CMP_LT_OQ);
        __mmask8 ends = ok & ~within;
        if (ends)
            ends &= beyond(d, approx(g, to), edge, negMargin, _CMP_LT_OQ);
        ok &= within;

        // The guess, as wholeSlotsAtLeastAsDouble.
        __m512d whole = _mm512_roundscale_pd(_mm512_add_pd(slots, _mm512_set1_pd(0.5 - 1e-9)),
                                             _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        whole = _mm512_max_pd(whole, one);
        __m512d guessAt = _mm512_add_pd(knownAt, whole);
        __m512d at = approx(g, guessAt);
        __m512d before =
            _mm512_mask_blend_pd(_mm512_cmp_pd_mask(whole, one, _CMP_EQ_OQ), approx(g, _mm512_sub_pd(guessAt, one)),
                                 approxKnown);

        // Short of the edge: on along the chord, as wholeSlotsAtLeast rounds.
        const __mmask8 shortOf = ok & beyond(d, at, edge, negMargin, _CMP_LT_OQ);
        if (shortOf) {
            // further = (edge - at) / chord, the chord's slope from known_.
            const __m512d rise = _mm512_mul_pd(d, _mm512_sub_pd(at, approxKnown));
            const __m512d further =
                _mm512_mul_pd(_mm512_mul_pd(_mm512_mul_pd(d, _mm512_sub_pd(edge, at)), whole), _mm512_rcp14_pd(rise));
            const __mmask8 onward = _mm512_cmp_pd_mask(rise, zero, _CMP_GT_OQ) &
                _mm512_cmp_pd_mask(further, _mm512_sub_pd(to, guessAt), _CMP_LT_OQ);
            ok &= static_cast<__mmask8>(~shortOf | onward);
            __m512d more = _mm512_roundscale_pd(_mm512_mul_pd(further, _mm512_set1_pd(1 - 1e-12)),
                                                _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
            more = _mm512_max_pd(more, one);
            const __m512d past = _mm512_add_pd(guessAt, more);
            const __m512d beforePast = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(more, one, _CMP_EQ_OQ),
                                                            approx(g, _mm512_sub_pd(past, one)), at);
            before = _mm512_mask_blend_pd(shortOf, before, beforePast);
            at = _mm512_mask_blend_pd(shortOf, at, approx(g, past));
            guessAt = _mm512_mask_blend_pd(shortOf, guessAt, past);
        }

        // Past the edge already at the slot before: back from there along
        // the slope, as TransitionWalk::firstNearEdge does.
        if (const __mmask8 overshot = ok & beyond(d, before, edge, margin, _CMP_GT_OQ)) {
            const __m512d back = _mm512_sub_pd(guessAt, one);
            const __m512d slope = _mm512_mul_pd(d, slopeAt(g, back));
            const __m512d stepBack =
                _mm512_mul_pd(_mm512_mul_pd(d, _mm512_sub_pd(before, edge)), _mm512_rcp14_pd(slope));
            __m512d retry = _mm512_sub_pd(back, _mm512_roundscale_pd(stepBack, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
            retry = _mm512_min_pd(_mm512_max_pd(retry, _mm512_add_pd(knownAt, one)), back);
            const __mmask8 retried = overshot & _mm512_cmp_pd_mask(slope, zero, _CMP_GT_OQ);
            const __m512d beforeRetry = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(retry, _mm512_add_pd(knownAt, one), _CMP_EQ_OQ),
                                                             approx(g, _mm512_sub_pd(retry, one)), approxKnown);
            before = _mm512_mask_blend_pd(retried, before, beforeRetry);
            at = _mm512_mask_blend_pd(retried, at, approx(g, retry));
            guessAt = _mm512_mask_blend_pd(retried, guessAt, retry);
        }

        // Behind the edge at the slot before, past it and clear at the guess.
        ok &= beyond(d, before, edge, negMargin, _CMP_LT_OQ);
        const __mmask8 past = beyond(d, at, edge, margin, _CMP_GT_OQ);
        // A straight line on the edge itself: see below.
        const __mmask8 onEdge = Code == 1 ? ok & ~past & beyond(d, at, edge, negMargin, _CMP_GT_OQ) : 0;
        ok &= past;

        // Mostly one position on, clear of the edge after it too; else the
        // byte approx is clear within.
        __m512d v = _mm512_add_pd(value, d);
        const __mmask8 farther = ok & beyond(d, at, _mm512_add_pd(edge, d), negMargin, _CMP_NLT_UQ);
        if (farther) {
            __mmask8 clear;
            const __m512d byte = clearByte(at, margin, clear);
            ok &= static_cast<__mmask8>(~farther | clear);
            v = _mm512_mask_blend_pd(farther, v, byte);
        }

        __mmask8 emitted = ok;
        __mmask8 moved = ok; // the lanes whose state moves on
        __m512d knownNow = guessAt;
        if constexpr (Code == 1) {
            if (onEdge) {
                // The formula decides (TransitionWalk::onTheEdge): a change
                // there, or when it rounded back, most likely the next slot.
                const __m512d exact = exactLine(g, guessAt);
                const __mmask8 changed = onEdge & _mm512_cmp_pd_mask(exact, value, _CMP_NEQ_UQ);
                const __m512d next = _mm512_add_pd(guessAt, one);
                const __m512d after = approx(g, next);
                __mmask8 clear;
                const __m512d afterByte = clearByte(after, margin, clear);
                const __mmask8 then = onEdge & ~changed & _mm512_cmp_pd_mask(guessAt, to, _CMP_NEQ_UQ) & clear &
                    beyond(d, after, edge, margin, _CMP_GT_OQ);
                v = _mm512_mask_blend_pd(changed, v, exact);
                v = _mm512_mask_blend_pd(then, v, afterByte);
                knownNow = _mm512_mask_blend_pd(then, knownNow, next);
                at = _mm512_mask_blend_pd(then, at, after);
                emitted |= changed | then;
                moved |= onEdge;
            }
        }

        // The transitions proven, each to its walk's list.
        const __m512i slot = _mm512_cvtepi32_epi64(_mm512_cvttpd_epi32(knownNow));
        const __m512i byte = _mm512_cvtepi32_epi64(_mm512_cvttpd_epi32(v));
        const __m512i entry = _mm512_or_si512(slot, _mm512_slli_epi64(byte, 32));
        const __m512i outAt = _mm512_load_si512(g.outAt);
        _mm512_mask_i64scatter_epi64(nullptr, emitted, outAt, entry, 1);
        _mm512_store_si512(g.outAt,
                           _mm512_mask_add_epi64(outAt, emitted, outAt, _mm512_set1_epi64(sizeof(Transition))));
        _mm512_store_pd(g.value, _mm512_mask_blend_pd(emitted, value, v));
        _mm512_store_pd(g.knownAt, _mm512_mask_blend_pd(moved, knownAt, knownNow));
        _mm512_store_pd(g.approxKnown, _mm512_mask_blend_pd(moved, approxKnown, at));
        const __mmask8 atLimit = _mm512_cmp_pd_mask(v, _mm512_load_pd(g.aheadLimit), _CMP_EQ_OQ);
        g.steady &= ~static_cast<unsigned>(emitted & atLimit);

        // Once the lanes are stored: a lane taking another walk loads it.
        for (unsigned done = ends; done; done &= done - 1)
            finish(g, __builtin_ctz(done));
        g.failedOnce &= ~static_cast<unsigned>(moved);
        g.failedTwice &= ~static_cast<unsigned>(moved);
        for (unsigned alone = g.live & ~static_cast<unsigned>(moved | ends); alone; alone &= alone - 1)
            stepAlone(g, __builtin_ctz(alone));
    }

    TransitionWalk<Code>* walks_ = nullptr;
    int* givenBack_ = nullptr;
    int givenBackCount_ = 0;
    int count_ = 0;
    int nextWalk_ = 0;
    int groups_ = 0;
    Group group_[kMaxGroups];
};

#else
#define KALVOR_LANES 0
#endif

} // namespace kalvor

#if defined(__x86_64__) && defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
