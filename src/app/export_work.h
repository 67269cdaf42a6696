#pragma once
// The work of an export on plain data only, so that it may run on a thread
// of its own: both rates' streams generated piece by piece and written to
// temporary files, which go in place together at the end. A cancel is seen
// between moves and between pieces; the temporary files then go and every
// file under the chosen names stays as it was.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "motion/stream_generator.h"

namespace kalvor {

// One file of an export: where it goes and the rate its stream is made at.
struct ExportTarget {
    std::string path;
    int baud = 0;
};

// A copy of all an export needs, taken on the window's thread.
struct ExportWork {
    std::string block; // the grid's text of rows 1..11 of every data column
    int ply = 0;       // data columns in the block
    std::vector<ExportTarget> files;
};

struct ExportOutcome {
    enum class Kind { Saved, Cancelled, Failed };
    Kind kind = Kind::Failed;
    // Failed: the file that could not be written and the system's reason,
    // or the generator's fault in streamError.
    std::string reason;
    std::optional<StreamError> streamError;
};

// Where an export is when it reports: a piece made, or a piece on disk.
enum class ExportStage { Generating, Writing };
// Called on the working thread with the share of the whole export done
// (0..100): generation and writing of every file count half each.
using ExportProgress = std::function<void(ExportStage stage, double percent)>;

// Runs the export. cancel may be null (nothing can cancel it); a cancel seen
// before the files are put in place gives Cancelled, a later one is too
// late and the export is Saved.
ExportOutcome runExportWork(const ExportWork& work, const std::atomic<bool>* cancel,
                            const ExportProgress& progress = {});

} // namespace kalvor
