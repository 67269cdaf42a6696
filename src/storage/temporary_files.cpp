#include "storage/temporary_files.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace kalvor {

namespace {

// A handler may run on any thread at any moment, so the table is fixed in
// size and every field it reads is a lock-free atomic or settled before it.
enum SlotState : int { kFree, kFilling, kLive };

struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};

// Saves in flight at once: a pair of exports, their backups, a save of the
// window; more than enough.
constexpr int kSlots = 32;
Slot gSlots[kSlots];

// How many groups are being put in place; -1 once a stop has begun.
std::atomic<int> gPlacing{0};
std::atomic<int> gPendingSignal{0};

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads these");

void unlinkLiveNames() noexcept
{
    for (Slot& s : gSlots)
        if (s.state.load() == kLive)
            ::unlink(s.path);
}

} // namespace

TemporaryName::TemporaryName(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (gSlots[i].state.compare_exchange_strong(expected, kFilling)) {
            std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
            gSlots[i].state.store(kLive);
            slot_ = i;
            return;
        }
    }
}

TemporaryName::~TemporaryName()
{
    if (slot_ >= 0)
        gSlots[slot_].state.store(kFree);
}

PlacingFiles::PlacingFiles()
{
    int now = gPlacing.load();
    while (now >= 0) {
        if (gPlacing.compare_exchange_weak(now, now + 1)) {
            allowed_ = true;
            return;
        }
    }
}

PlacingFiles::~PlacingFiles()
{
    if (!allowed_)
        return;
    // The signal is noted before the handler looks at the count, and the count
    // drops before this looks at the signal: one of the two always sees the other.
    if (gPlacing.fetch_sub(1) == 1) {
        const int sig = gPendingSignal.load();
        if (sig != 0)
            ::raise(sig);
    }
}

bool removeTemporaryFilesOnStop(int signal) noexcept
{
    gPendingSignal.store(signal);
    int idle = 0;
    if (!gPlacing.compare_exchange_strong(idle, -1) && idle > 0)
        return false;
    unlinkLiveNames();
    return true;
}

} // namespace kalvor
