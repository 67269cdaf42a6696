// Reading and writing the largest data file (500 steps) and a configuration.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/editor_state.h"
#include "app/configuration_commands.h"
#include "storage/config_file.h"
#include "app/sequence_files.h"
#include "storage/data_file.h"
#include "storage/windows1252.h"

using namespace kalvor;

namespace {

// Builds kMaxSteps columns in 11 rows, cells tab-separated and rows CR-separated. Row 3 holds
// float text with six decimals (c = 1 gives 0.370000); other rows hold 100 + (c * row) % 150, so
// 100 to 249.
std::string bigDataFile()
{
    DataRecord r;
    r.steps = kMaxSteps;
    for (int row = 1; row <= 11; ++row) {
        if (row > 1)
            r.sequence += '\r';
        for (int c = 1; c <= r.steps; ++c) {
            if (c > 1)
                r.sequence += '\t';
            r.sequence += row == 3 ? std::to_string(c * 0.37f) : std::to_string(100 + (c * row) % 150);
        }
    }
    // One hundred CRLF-ended note lines with non-ASCII characters, so the notes take part in
    // parsing and formatting.
    for (int i = 0; i < 100; ++i)
        r.info += "Notes line with caf\u00E9 and \u20AC signs, number " + std::to_string(i) + "\r\n";
    return formatDataRecord(r);
}

const std::string& dataBytes()
{
    // Built once on the first call and shared by every benchmark below.
    static const std::string b = bigDataFile();
    return b;
}

std::string tempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

void BM_ParseData500(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(parseDataRecord(dataBytes()));
    // Throughput is counted on the size of the file text.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * dataBytes().size());
}
BENCHMARK(BM_ParseData500);

void BM_FormatData500(benchmark::State& state)
{
    // Parsed once outside the timed loop; the dereference relies on the parse succeeding.
    const DataRecord r = *parseDataRecord(dataBytes());
    for (auto _ : state)
        benchmark::DoNotOptimize(formatDataRecord(r));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * dataBytes().size());
}
BENCHMARK(BM_FormatData500);

void BM_OpenData500(benchmark::State& state)
{
    const std::string path = tempPath("kalvor-bench-open.KLV");
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(dataBytes().data(), 1, dataBytes().size(), f);
    std::fclose(f);
    for (auto _ : state) {
        // A fresh EditorState each iteration, so nothing from an earlier open carries over.
        EditorState s;
        benchmark::DoNotOptimize(openSequenceFile(s, path));
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_OpenData500)->Unit(benchmark::kMillisecond);

// Includes the fsync of the temporary file and of the folder.
void BM_SaveData500(benchmark::State& state)
{
    const std::string path = tempPath("kalvor-bench-save.KLV");
    const std::string src = tempPath("kalvor-bench-src.KLV");
    FILE* f = std::fopen(src.c_str(), "wb");
    std::fwrite(dataBytes().data(), 1, dataBytes().size(), f);
    std::fclose(f);
    EditorState s;
    // The source is opened once, so the loop times only the repeated saves to the other path.
    openSequenceFile(s, src);
    for (auto _ : state)
        benchmark::DoNotOptimize(saveSequenceFileTo(s, path));
    std::filesystem::remove(path);
    std::filesystem::remove(src);
}
BENCHMARK(BM_SaveData500)->Unit(benchmark::kMillisecond);

void BM_ConfigRoundTrip(benchmark::State& state)
{
    EditorState s;
    for (int r = 4; r <= 11; ++r) {
        s.robot.atRow(r).home = 127;
        s.robot.atRow(r).upper = 250;
        s.robot.atRow(r).caption = "Servo \u00E9" + std::to_string(r);
    }
    // Column count is kMaxSteps + 2.
    s.grid.setColumnCount(kMaxSteps + 2);
    const std::string path = tempPath("kalvor-bench.CFG");
    // Saved and read back once, so the loop times applying the read settings and formatting the
    // record, not the file.
    saveConfigurationTo(s, path);
    const ConfigRecord c = *readConfigRecord(path);
    for (auto _ : state) {
        applyConfiguration(s, c.settings, c.captions);
        benchmark::DoNotOptimize(formatConfigRecord(c));
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_ConfigRoundTrip);

void BM_Windows1252Notes(benchmark::State& state)
{
    std::string notes;
    // Each repeat is 10 bytes in UTF-8, so the notes are 10000 bytes.
    for (int i = 0; i < 1000; ++i)
        notes += "caf\u00E9 \u20AC ";
    for (auto _ : state)
        benchmark::DoNotOptimize(fromWindows1252(toWindows1252(notes)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * notes.size());
}
BENCHMARK(BM_Windows1252Notes);

} // namespace

BENCHMARK_MAIN();
