// Takes become steps: the stream the steps generate stays within the
// tolerance of the take at every slot, with few steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "take_fixture.h"

namespace kalvor {
namespace {

using test::allAt;
using test::recordThroughLine;

// The largest distance, at any slot, between the take and what the steps
// play, the servos holding after either ends.
int worstDistance(const Take& take, const std::vector<TakeStep>& steps)
{
    const auto played = playedSlots(steps, take.baudRate);
    int worst = 0;
    for (std::size_t i = 1; i <= std::max(played.size(), take.samples.size()); ++i) {
        const SlotPositions& got = played.empty() ? steps.front().positions : played[std::min(i, played.size()) - 1];
        for (std::size_t s = 0; s < 8; ++s)
            worst = std::max(worst, std::abs(got[s] - take.at(i)[s]));
    }
    return worst;
}

struct Recorded {
    const char* name;
    test::WantedAt wanted;
    double seconds;
};

// Performances the line can carry: at 9600 baud eight servos at once, at
// 2400 (a quarter of the slots) two, half as fast. Beyond what the line carries, the
// live line and the generator share it out in different orders and no
// steps can hold a small tolerance (see ReportsWhatItCannotHold).
std::vector<Recorded> performances(int baud)
{
    const int servos = baud / 1200;
    const double pace = baud == 9600 ? 1.0 : 0.5;
    // A hand that wanders and trembles: a random walk, read by the control
    // a hundred times a second with a unit of jitter.
    auto noise = std::make_shared<std::vector<std::array<double, 8>>>();
    std::mt19937 rng(7);
    std::normal_distribution<double> step(0, 0.15);
    std::uniform_real_distribution<double> jitter(-0.8, 0.8);
    std::array<double, 8> walk{}, out{};
    walk.fill(127);
    const int perReading = std::max(1, baud / 3000);
    for (int n = 0; n <= 7 * baud / 30; ++n) {
        for (double& w : walk)
            w = std::clamp(w + step(rng), 10.0, 245.0);
        if (n % perReading == 0)
            for (std::size_t i = 0; i < 8; ++i)
                out[i] = walk[i] + jitter(rng);
        noise->push_back(out);
    }
    return {
        {"sines",
         [baud, servos, pace](int s, std::size_t n) -> std::optional<double> {
             if (s >= servos)
                 return std::nullopt;
             const double t = static_cast<double>(n) * 30.0 / baud * pace;
             return 127 + 60 * std::sin(2 * M_PI * t / (4 + 0.5 * s) + s);
         },
         6},
        {"steps", // one servo at a time jumps, then holds
         [baud](int s, std::size_t n) -> std::optional<double> {
             const long long t = static_cast<long long>(n) * 30 * 4 / baud; // quarter seconds
             if (s != t % 3)
                 return std::nullopt;
             return (t / 3) % 2 ? 40 + 30 * s : 200 - 20 * s;
         },
         6},
        {"ramps", // up and down at different speeds, with rests
         [baud, servos, pace](int s, std::size_t n) -> std::optional<double> {
             if (s >= servos)
                 return std::nullopt;
             const double t = static_cast<double>(n) * 30.0 / baud * pace;
             const double phase = std::fmod(t * (0.1 + 0.02 * s), 2.0);
             return phase < 0.8 ? 30 + 200 * phase / 0.8
                 : phase < 1.0  ? 230
                 : phase < 1.8  ? 230 - 200 * (phase - 1) / 0.8
                                : 30;
         },
         6},
        {"noise",
         [noise, servos](int s, std::size_t n) -> std::optional<double> {
             if (s >= servos)
                 return std::nullopt;
             return (*noise)[std::min(n, noise->size() - 1)][static_cast<std::size_t>(s)];
         },
         6},
    };
}

TEST(ReduceTake, RecordedMotionStaysWithinTheToleranceAtEverySlot)
{
    for (int baud : {9600, 2400})
        for (const Recorded& r : performances(baud)) {
            SCOPED_TRACE(std::string(r.name) + " at " + std::to_string(baud));
            const Take take =
                recordThroughLine(r.wanted, static_cast<std::size_t>(r.seconds * baud / 30), baud, allAt(127));
            for (int tol : {2, 5}) {
                const TakeReduction red = reduceTake(take, {tol, 500});
                EXPECT_TRUE(red.withinTolerance) << "worst " << red.worstError << " at slot " << red.worstSlot;
                EXPECT_LE(worstDistance(take, red.steps), tol);
                EXPECT_EQ(red.steps.front().positions, take.start);
                EXPECT_EQ(red.steps.back().positions, take.samples.back());
                EXPECT_TRUE(red.fits()) << red.steps.size() << " steps";
                for (const TakeStep& s : red.steps)
                    EXPECT_TRUE(s.code == 1 || s.code == 2);
            }
        }
}

// The fewest steps for a take, over every choice of where moves end, their
// codes and their step times: a shortest path through the slots.
std::size_t fewestSteps(const Take& take, int tol)
{
    const std::size_t N = take.samples.size();
    std::vector<std::size_t> best(N + 10, SIZE_MAX);
    best[0] = 1;
    for (std::size_t j = 0; j < N; ++j) {
        if (best[j] == SIZE_MAX)
            continue;
        for (int code : {1, 2})
            for (int dT = 0; dT * take.baudRate / 3000 <= static_cast<int>(N - j) + 10; ++dT)
                if (const auto end = moveFits(take, j, code, dT, tol)) {
                    const std::size_t e = std::min(*end, N);
                    best[e] = std::min(best[e], best[j] + 1);
                }
    }
    return best[N];
}

TEST(ReduceTake, StepCountIsCloseToTheFewestPossible)
{
    std::mt19937 rng(11);
    for (int baud : {2400, 9600})
        for (const Recorded& r : performances(baud))
            for (int trial = 0; trial < 3; ++trial) {
                // Short pieces of each performance: 200 slots, 0.6 s at
                // 9600 baud, 2.5 s at 2400.
                const std::size_t from = std::uniform_int_distribution<std::size_t>(0, 3 * baud / 30)(rng);
                const std::size_t slots = 200;
                const test::WantedAt shifted = [&](int s, std::size_t n) { return r.wanted(s, n + from); };
                const Take take = recordThroughLine(shifted, slots, baud, allAt(127));
                const std::size_t fewest = fewestSteps(take, 2);
                ASSERT_NE(fewest, SIZE_MAX) << r.name;
                const TakeReduction red = reduceTake(take);
                SCOPED_TRACE(std::string(r.name) + " at " + std::to_string(baud));
                EXPECT_TRUE(red.withinTolerance);
                EXPECT_GE(red.steps.size(), fewest);
                EXPECT_LE(static_cast<double>(red.steps.size()), 1.5 * static_cast<double>(fewest));
            }
}

TEST(ReduceTake, SaysHowManyStepsItNeedsWhenTheyDoNotFit)
{
    const Take take = recordThroughLine(
        [](int s, std::size_t n) {
            return s == 2 ? std::optional<double>(127 + 100 * std::sin(static_cast<double>(n) / 200)) : std::nullopt;
        },
        20 * 320, 9600, allAt(127));
    const TakeReduction red = reduceTake(take, {0, 40});
    EXPECT_FALSE(red.fits());
    EXPECT_GT(red.steps.size(), 40u);
    EXPECT_TRUE(red.withinTolerance);
    EXPECT_EQ(worstDistance(take, red.steps), 0);
}

TEST(ReduceTake, EmptyAndStillTakes)
{
    Take empty;
    empty.start = allAt(90);
    EXPECT_EQ(reduceTake(empty).steps.size(), 1u);

    Take still = recordThroughLine([](int, std::size_t) { return std::optional<double>(); }, 3200, 9600, allAt(90));
    const TakeReduction red = reduceTake(still);
    EXPECT_EQ(red.steps.size(), 2u);
    EXPECT_EQ(worstDistance(still, red.steps), 0);
}

// Several servos jumping in the same slots: the live line sends them in as
// many slots, the generator needs one more, so the tolerance cannot hold
// there. The reduction still gives steps and says how far they stray.
TEST(ReduceTake, ReportsWhatItCannotHold)
{
    const Take take =
        recordThroughLine([](int s, std::size_t n) { return std::optional<double>(n > 100 && s < 4 ? 20.0 : 127.0); },
                          300, 9600, allAt(127));
    const TakeReduction red = reduceTake(take);
    EXPECT_FALSE(red.withinTolerance);
    EXPECT_EQ(red.worstError, worstDistance(take, red.steps));
    EXPECT_GT(red.worstSlot, 100);
    EXPECT_EQ(red.steps.back().positions, take.samples.back());
}

} // namespace
} // namespace kalvor
