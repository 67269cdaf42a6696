// Cancel latency of an export on its worker: the largest sequence (500 steps
// of dT 30000, every servo moving) exported to a folder given on the command
// line (default: the system's temporary folder), cancelled twenty times at
// points spread over the work. Measured from the moment the flag is set to
// the worker thread's end (its temporary files already dropped); prints the
// median and the worst, the share spent reaching the next boundary, and the
// time of a whole export for scale.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/editor_state.h"
#include "app/export_commands.h"
#include "app/sequence_files.h"
#include "support/swinging_sequence.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path dir = fs::path(argc > 1 ? argv[1] : fs::temp_directory_path().string()) /
                         ("kalvor-export-cancel-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "largest.KLV", std::ios::binary) << kalvor::test::swingingSequenceText(500, "largest");
    kalvor::EditorState s;
    if (!kalvor::openSequenceFile(s, (dir / "largest.KLV").string())) {
        std::fprintf(stderr, "cannot open the sequence\n");
        return 1;
    }
    kalvor::CommandResult refused;
    const auto request = kalvor::beginExport(s, (dir / "robot").string(), &refused);
    if (!request) {
        std::fprintf(stderr, "%s\n", refused.reason.c_str());
        return 1;
    }

    const auto start = Clock::now();
    const auto whole = kalvor::runExportWork(request->work, nullptr);
    const double wholeMs = ms(Clock::now() - start);
    if (whole.kind != kalvor::ExportOutcome::Kind::Saved) {
        std::fprintf(stderr, "the export failed: %s\n", whole.reason.c_str());
        return 1;
    }

    constexpr int kCancels = 20;
    std::vector<double> latency, seen;
    for (int i = 0; i < kCancels; ++i) {
        const double at = 2.5 + 95.0 * i / (kCancels - 1);
        std::atomic<bool> cancel{false};
        std::atomic<double> done{0};
        kalvor::ExportOutcome outcome;
        Clock::time_point seenAt{};
        std::thread worker([&] {
            outcome = kalvor::runExportWork(request->work, &cancel, [&](kalvor::ExportStage, double pct) {
                done.store(pct);
                // The report after which the flag is looked at: the boundary.
                if (cancel.load() && seenAt == Clock::time_point{})
                    seenAt = Clock::now();
            });
        });
        while (done.load() < at)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        const auto t0 = Clock::now();
        cancel = true;
        worker.join();
        latency.push_back(ms(Clock::now() - t0));
        seen.push_back(seenAt == Clock::time_point{} ? 0 : ms(seenAt - t0));
        if (outcome.kind != kalvor::ExportOutcome::Kind::Cancelled)
            std::fprintf(stderr, "the export at %.1f %% was not cancelled\n", at);
    }
    std::sort(latency.begin(), latency.end());
    std::sort(seen.begin(), seen.end());
    std::printf("whole export of the largest sequence: %.0f ms (%.0f MB)\n", wholeMs,
                (fs::file_size(dir / "robot.A24") + fs::file_size(dir / "robot.A96")) / 1e6);
    std::printf("cancel to worker finished over %d cancels: median %.2f ms, worst %.2f ms, best %.2f ms\n", kCancels,
                (latency[kCancels / 2 - 1] + latency[kCancels / 2]) / 2, latency.back(), latency.front());
    std::printf("of which to the next boundary: median %.2f ms, worst %.2f ms; the rest drops the temporary files\n",
                (seen[kCancels / 2 - 1] + seen[kCancels / 2]) / 2, seen.back());
    fs::remove_all(dir);
    return 0;
}
