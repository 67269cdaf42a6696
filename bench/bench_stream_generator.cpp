// Speed of the motion generator on the largest sequence the format allows
// and on typical ones. Items are SSC commands.
#include <benchmark/benchmark.h>

#include <string>

#include "app/editor_state.h"
#include "motion/stream_generator.h"
#include "app/selection_stream.h"
#include "sequence/step_numbers.h"

namespace {

// Rows 1..11 joined into a grid text block (rows end at CR).
std::string joinRows(const std::string (&rows)[12])
{
    std::string out;
    for (int r = 1; r <= 11; ++r) {
        if (r > 1)
            out += '\r';
        out += rows[r];
    }
    return out;
}

// Rows 1..11 of n columns as a grid text block. Every servo moves in every
// step; codes cycle through the given pattern, the last column holds 0.
std::string sequenceBlock(int n, const std::string& codes, int dT)
{
    std::string rows[12];
    for (int k = 1; k <= n; ++k) {
        const std::string sep = k > 1 ? "\t" : "";
        const char code = k == n ? '0' : codes[(k - 1) % codes.size()];
        rows[1] += sep + std::string(1, code);
        rows[2] += sep + std::to_string(dT);
        rows[3] += sep;
        for (int r = 4; r <= 11; ++r) {
            // Alternating between two positions far apart, different per servo.
            const int pos = k % 2 ? 20 + 10 * (r - 4) : 230 - 10 * (r - 4);
            rows[r] += sep + std::to_string(k % 3 == 2 ? 127 + (r - 4) : pos);
        }
    }
    return joinRows(rows);
}

void runSelectionStream(benchmark::State& state, const std::string& block, int ply, int baud)
{
    kalvor::EditorState s;
    s.robot.baudRate = static_cast<std::int16_t>(baud);
    std::size_t bytes = 0;
    for (auto _ : state) {
        kalvor::generateSelectionStream(s, block, ply);
        bytes = s.vars.outputStream.size();
        benchmark::DoNotOptimize(s.vars.outputStream.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes / 3));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["commands"] = static_cast<double>(bytes / 3);
}

// The generator alone, on a block parsed beforehand: what remains of
// runSelectionStream without reading the cells' text.
void runGenerator(benchmark::State& state, const std::string& block, int ply, int baud)
{
    kalvor::StepNumbers parsed;
    kalvor::parseGridBlock(block, parsed);
    std::string out;
    for (auto _ : state) {
        out.clear();
        kalvor::generateStream(parsed, ply, baud, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size() / 3));
    state.counters["commands"] = static_cast<double>(out.size() / 3);
}

// 500 columns, all eight servos moving every step, dT 30000, 9600 baud:
// about 48 million commands.
void BM_Largest_Code1(benchmark::State& state)
{
    runSelectionStream(state, sequenceBlock(500, "1", 30000), 500, 9600);
}
void BM_Largest_Code2(benchmark::State& state)
{
    runSelectionStream(state, sequenceBlock(500, "2", 30000), 500, 9600);
}
// 3-point moves are capped at 327.67 s per pair of steps: 500 columns of
// dT 5119 at 9600 baud (32762 slots per move).
void BM_Largest_Code3(benchmark::State& state)
{
    runSelectionStream(state, sequenceBlock(499, "30", 5119), 499, 9600);
}

// Typical robot sequences: tens of steps of a second or two, mixed codes.
void BM_Typical(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int baud = static_cast<int>(state.range(1));
    runSelectionStream(state, sequenceBlock(n, "12301", 150), n, baud);
}

// A robot's sequence as it is mostly written: 100 steps of one to two
// seconds, codes mixed, three servos moving some tens of positions per step
// while the others stand. Most slots are fillers.
std::string robotBlock(int n)
{
    std::string rows[12];
    for (int k = 1; k <= n; ++k) {
        const std::string sep = k > 1 ? "\t" : "";
        const char code = k == n ? '0' : "12301"[(k - 1) % 5];
        rows[1] += sep + std::string(1, code);
        rows[2] += sep + std::to_string(100 + 10 * (k % 11));
        rows[3] += sep;
        for (int r = 4; r <= 11; ++r) {
            const int moving = r == 4 || r == 6 || r == 9;
            const int pos = moving ? 100 + (k * (17 + 5 * r)) % 50 : 127;
            rows[r] += sep + std::to_string(pos);
        }
    }
    return joinRows(rows);
}

void BM_TypicalRobot(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    runSelectionStream(state, robotBlock(n), n, static_cast<int>(state.range(1)));
}

void BM_TypicalGenerateOnly(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    runGenerator(state, sequenceBlock(n, "12301", 150), n, static_cast<int>(state.range(1)));
}

// The reference, every slot computed: what the search for each servo's
// changes saves.
void runReference(benchmark::State& state, const std::string& block, int ply, int baud)
{
    kalvor::StepNumbers parsed;
    kalvor::parseGridBlock(block, parsed);
    std::string out;
    for (auto _ : state) {
        out = kalvor::referenceStream(parsed, ply, baud);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size() / 3));
    state.counters["commands"] = static_cast<double>(out.size() / 3);
}

void BM_Largest_Code1_Reference(benchmark::State& state)
{
    runReference(state, sequenceBlock(500, "1", 30000), 500, 9600);
}

void BM_TypicalRobotReference(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    runReference(state, robotBlock(n), n, static_cast<int>(state.range(1)));
}

void BM_TypicalRobotGenerateOnly(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    runGenerator(state, robotBlock(n), n, static_cast<int>(state.range(1)));
}

BENCHMARK(BM_Largest_Code1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Largest_Code2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Largest_Code3)->Unit(benchmark::kMillisecond);
// Every servo crossing some two hundred positions in 1.5 s: nearly every slot
// carries a servo command, so no filler can be passed over.
BENCHMARK(BM_Typical)->Args({20, 2400})->Args({20, 9600})->Args({100, 9600})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypicalRobot)->Args({100, 2400})->Args({100, 9600})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypicalGenerateOnly)->Args({100, 9600})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypicalRobotGenerateOnly)->Args({100, 2400})->Args({100, 9600})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Largest_Code1_Reference)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TypicalRobotReference)->Args({100, 2400})->Args({100, 9600})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
