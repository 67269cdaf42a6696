#include "app/export_work.h"

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "app/selection_stream.h"
#include "storage/atomic_file.h"

namespace kalvor {

namespace {

// Generation runs ahead of the disk in pieces of this size.
constexpr std::size_t kPieceBytes = 1u << 20;

// Thrown at a boundary where a cancel was seen; never leaves this file.
struct Cancelled {};

struct OpenFile {
    const ExportTarget* target;
    std::unique_ptr<AtomicFileWriter> writer;
    std::unique_ptr<StreamPlan> plan;
};

[[noreturn]] void throwFileError(const OpenFile& f)
{
    throw std::runtime_error(f.target->path + ": " + f.writer->error());
}

// Follows the work of every file and tells the caller, seeing a cancel at
// every report.
class Tracker {
public:
    Tracker(std::uint64_t total, const std::atomic<bool>* cancel, const ExportProgress& progress)
        : total_(total), cancel_(cancel), progress_(progress)
    {}
    void check() const
    {
        if (cancel_ && cancel_->load(std::memory_order_relaxed))
            throw Cancelled{};
    }
    void generated(std::uint64_t bytes)
    {
        generated_ = bytes;
        report(ExportStage::Generating);
    }
    void written(std::uint64_t bytes)
    {
        written_ = bytes;
        report(ExportStage::Writing);
    }

private:
    void report(ExportStage stage)
    {
        if (progress_)
            progress_(stage, total_ ? 50.0 * static_cast<double>(generated_ + written_) / static_cast<double>(total_)
                                    : 100.0);
        check();
    }
    std::uint64_t total_;
    std::uint64_t generated_ = 0, written_ = 0;
    const std::atomic<bool>* cancel_;
    const ExportProgress& progress_;
};

// One file's stream, followed by CR LF, into its temporary file. base is
// the bytes of the files before it, for the progress over the whole.
void writeStream(OpenFile& f, std::uint64_t base, Tracker& track)
{
    const StreamPlan& plan = *f.plan;
    // A full disk or a limit on file size shows before the stream is made.
    if (!f.writer->reserve(plan.bytes() + 2))
        throwFileError(f);
    std::uint64_t at = 0;
    std::size_t move = 0;
    auto write = [&](const char* data, std::size_t size) {
        track.generated(base + at + size);
        if (!f.writer->writeAt(at, data, size))
            throwFileError(f);
        at += size;
        track.written(base + at);
    };
    // Each move's start, and now and then within a long one, is a boundary
    // where a cancel is seen.
    auto moveStarts = [&](double) { track.generated(base + plan.offsetOf(move++)); };
    auto tick = [&] { track.check(); };
    plan.generate(0, plan.moves(), kPieceBytes, write, moveStarts, tick);
    if (!f.writer->writeAt(plan.bytes(), "\r\n", 2))
        throwFileError(f);
    track.generated(base + plan.bytes() + 2);
    track.written(base + plan.bytes() + 2);
}

} // namespace

ExportOutcome runExportWork(const ExportWork& work, const std::atomic<bool>* cancel, const ExportProgress& progress)
{
    ExportOutcome out;
    // Dropped writers take their temporary files with them: on any way out
    // but the commit below, every file under the chosen names stays as it was.
    std::vector<OpenFile> files;
    try {
        for (const ExportTarget& target : work.files) {
            OpenFile f{&target, std::make_unique<AtomicFileWriter>(target.path), nullptr};
            if (!f.writer->ok())
                throwFileError(f);
            files.push_back(std::move(f));
        }
        // Every plan before the first byte: a stream cut short is not saved,
        // and the whole is known for the progress.
        const StepNumbers block = parseSequenceBlock(work.block);
        std::uint64_t total = 0;
        for (OpenFile& f : files) {
            f.plan = std::make_unique<StreamPlan>(block, work.ply, f.target->baud);
            f.plan->rethrowFault();
            total += f.plan->bytes() + 2;
        }
        Tracker track(total, cancel, progress);
        track.check();
        std::uint64_t base = 0;
        for (OpenFile& f : files) {
            writeStream(f, base, track);
            base += f.plan->bytes() + 2;
        }
        track.check(); // the last moment a cancel counts
        constexpr auto kDurability = AtomicFileWriter::Durability::Unsynced;
        const bool placed = files.size() == 1 ? files[0].writer->commit(kDurability)
                                              : commitTogether({files[0].writer.get(), files[1].writer.get()},
                                                               kDurability);
        if (!placed) {
            for (const OpenFile& f : files)
                if (!f.writer->ok())
                    throwFileError(f);
            throw std::runtime_error(files[0].target->path + ": not saved");
        }
        out.kind = ExportOutcome::Kind::Saved;
    } catch (const Cancelled&) {
        out.kind = ExportOutcome::Kind::Cancelled;
    } catch (const StreamError& e) {
        out.kind = ExportOutcome::Kind::Failed;
        out.streamError = e;
    } catch (const std::exception& e) {
        out.kind = ExportOutcome::Kind::Failed;
        out.reason = e.what();
    }
    return out;
}

} // namespace kalvor
