// The transitions a servo's curve lists are the slots at which the per-slot
// formula's byte changes, found by the quick guesses and by the search alike.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "motion/move_plan.h"
#include "motion/transition_walk.h"
#include "sequence/step_numbers.h"

namespace kalvor::test {
namespace {

// Every slot at which exact(n) differs from the slot before (the move's
// first position before slot 1).
template <int Code> std::vector<std::pair<int, int>> changesSlotBySlot(const ServoCurve<Code>& curve, long long slots)
{
    std::vector<std::pair<int, int>> out;
    int last = curve.first();
    for (long long n = 1; n <= slots; ++n) {
        const int v = curve.exact(n);
        if (v != last)
            out.emplace_back(static_cast<int>(n), v);
        last = v;
    }
    return out;
}

// The curve's zones walked whole, one walk at a time, by the search alone or
// with the quick guesses first.
template <int Code>
std::vector<std::pair<int, int>> changesWalked(const ServoCurve<Code>& curve, long long slots, bool quick)
{
    std::vector<Transition> room(static_cast<std::size_t>(slots) + 1);
    std::vector<std::pair<int, int>> out;
    long long from = 1;
    for (int z = 0; z < curve.zones(); ++z) {
        const long long to = curve.zoneEnd(z);
        const int before = from == 1 ? curve.first() : curve.exact(from - 1);
        TransitionWalk<Code> walk;
        walk.start(curve, from, to, curve.zoneDirection(z), false, before, room.data());
        while ((quick && walk.quickStep()) || walk.step()) {
        }
        for (int k = 0; k < walk.count(); ++k)
            out.emplace_back(walk.out()[k].slot, walk.out()[k].value);
        from = to + 1;
    }
    return out;
}

template <int Code> void expectWalksFindEveryChange(const StreamPlan::Move& mv, int baud, const std::string& label)
{
    for (int j = 0; j < mv.m; ++j) {
        ServoCurve<Code> curve;
        curve.start(mv, j, baud);
        const auto expected = changesSlotBySlot(curve, mv.slots);
        ASSERT_EQ(changesWalked(curve, mv.slots, false), expected) << label << " servo " << j << ", search alone";
        ASSERT_EQ(changesWalked(curve, mv.slots, true), expected) << label << " servo " << j << ", quick guesses";
    }
}

// Rows 1..11 of one move from `from` to `to` (and on to `after` for code 3)
// in dT, all eight servos.
std::string moveBlock(int code, int dT, const int (&from)[8], const int (&to)[8], const int (&after)[8])
{
    std::string rows[12];
    rows[1] = std::to_string(code) + "\t0\t0";
    rows[2] = std::to_string(dT) + "\t" + std::to_string(dT) + "\t";
    rows[3] = "\t\t";
    for (int r = 0; r < 8; ++r)
        rows[4 + r] = std::to_string(from[r]) + "\t" + std::to_string(to[r]) + "\t" + std::to_string(after[r]);
    std::string out;
    for (int r = 1; r <= 11; ++r)
        out += (r > 1 ? "\r" : "") + rows[r];
    return out;
}

TEST(TransitionWalk, FindsEveryChangeOfTheFormulaByGuessAndBySearch)
{
    std::mt19937 rng(5);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 120; ++round) {
        int from[8], to[8], after[8];
        for (int r = 0; r < 8; ++r) {
            from[r] = pick(0, 255);
            to[r] = pick(0, 3) == 0 ? from[r] : pick(0, 255);
            after[r] = pick(0, 255);
        }
        const int code = pick(1, 3);
        // Short and long moves: from several positions a slot to hundreds
        // of slots a position.
        const int dT = pick(0, 3) == 0 ? pick(1, 60) : pick(60, 4000);
        const int baud = std::array{1200, 2400, 9600, 4801}[static_cast<std::size_t>(pick(0, 3))];
        StepNumbers P;
        parseGridBlock(moveBlock(code, dT, from, to, after), P);
        const StreamPlan plan(P, 3, baud);
        ASSERT_GE(plan.moves(), 1u);
        const StreamPlan::Move& mv = plan.move(0);
        const std::string label = "round " + std::to_string(round);
        if (code == 1)
            expectWalksFindEveryChange<1>(mv, baud, label);
        else if (code == 2)
            expectWalksFindEveryChange<2>(mv, baud, label);
        else
            expectWalksFindEveryChange<3>(mv, baud, label);
    }
}

} // namespace
} // namespace kalvor::test
