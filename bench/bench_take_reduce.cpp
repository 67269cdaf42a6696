// Reducing a recorded take to steps: a minute of eight servos moving at
// once, recorded through the live line's fair sharing at 9600 baud, and a
// minute of one servo at 2400. Items are slots of the take.
#include <benchmark/benchmark.h>

#include <cmath>

#include "live/take.h"
#include "live/take_fixture.h"

namespace {

using namespace kalvor;

void reduce(benchmark::State& state, int baud, int servos)
{
    const Take take = test::recordThroughLine(
        [&](int s, std::size_t n) -> std::optional<double> {
            if (s >= servos)
                return std::nullopt;
            const double t = static_cast<double>(n) * 30.0 / baud;
            return 127 + 60 * std::sin(2 * M_PI * t / (4 + 0.5 * s) + s);
        },
        static_cast<std::size_t>(60 * baud / 30), baud, test::allAt(127));
    TakeReduction red;
    for (auto _ : state) {
        red = reduceTake(take);
        benchmark::DoNotOptimize(red);
    }
    state.counters["steps"] = static_cast<double>(red.steps.size());
    state.counters["worst"] = red.worstError;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(take.samples.size()));
}

void BM_Reduce60sEightServos9600(benchmark::State& state)
{
    reduce(state, 9600, 8);
}
void BM_Reduce60sTwoServos2400(benchmark::State& state)
{
    reduce(state, 2400, 2);
}

BENCHMARK(BM_Reduce60sEightServos9600)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Reduce60sTwoServos2400)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
