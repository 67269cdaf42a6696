#include "motion/helper_thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <signal.h>

namespace kalvor {

namespace {

// How long the helper stays awake for the next job.
constexpr auto kAwake = std::chrono::microseconds(500);

// A short wait in a spinning loop, easy on the other hardware thread.
inline void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

} // namespace

struct HelperThread::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> job;
    // A job is posted, then taken by the helper, or taken back by the
    // caller before the helper has begun it; idle again once done.
    enum : int { kIdle, kPosted, kTaken };
    std::atomic<int> jobState{kIdle};
    bool stop = false;
    std::once_flag started;
    bool running = false;
    // A child forked from this process has no helper. Marked at the fork
    // rather than asked of getpid() for every job: a system call costs a
    // microsecond here, as much as the rest of the hand-over.
    static inline std::atomic<bool> forked{false};
    std::thread thread;

    void loop()
    {
        for (;;) {
            const auto awakeUntil = std::chrono::steady_clock::now() + kAwake;
            while (jobState.load(std::memory_order_acquire) != kPosted &&
                   std::chrono::steady_clock::now() < awakeUntil)
                pause();
            // Awake, the helper takes a job without the mutex, which start()
            // may still hold: waiting for it goes through the kernel.
            if (jobState.load(std::memory_order_acquire) != kPosted) {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return stop || jobState.load(std::memory_order_acquire) == kPosted; });
                if (stop)
                    return;
            }
            int posted = kPosted;
            if (!jobState.compare_exchange_strong(posted, kTaken, std::memory_order_acq_rel))
                continue; // taken back
            job();
            job = nullptr;
            jobState.store(kIdle, std::memory_order_release);
        }
    }
};

HelperThread& HelperThread::instance()
{
    static HelperThread helper;
    return helper;
}

HelperThread::HelperThread() : state_(new State) {}

HelperThread::~HelperThread()
{
    if (state_->running && !State::forked.load()) {
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->stop = true;
        }
        state_->wake.notify_one();
        state_->thread.join();
    }
    delete state_;
}

bool HelperThread::start(std::function<void()> job)
{
    State& s = *state_;
    std::call_once(s.started, [&] {
        // The helper takes no signals: a SIGINT to the process must reach
        // the thread that waits for the line, so that its wait returns.
        sigset_t all, before;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &before);
        try {
            s.thread = std::thread([&s] { s.loop(); });
            s.running = true;
            ::pthread_atfork(nullptr, nullptr, [] { State::forked.store(true); });
        } catch (const std::system_error&) {
            s.running = false;
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    });
    if (!s.running || State::forked.load(std::memory_order_relaxed))
        return false;
    s.job = std::move(job);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.jobState.store(State::kPosted, std::memory_order_release);
    }
    s.wake.notify_one();
    return true;
}

void HelperThread::finishOrTakeBack()
{
    State& s = *state_;
    int posted = State::kPosted;
    if (s.jobState.compare_exchange_strong(posted, State::kIdle, std::memory_order_acq_rel)) {
        s.job = nullptr;
        return;
    }
    finish();
}

void HelperThread::finish()
{
    // Both threads take runs until none is left: the helper is mostly done
    // by then, or soon.
    for (int spins = 0; state_->jobState.load(std::memory_order_acquire) != State::kIdle; ++spins)
        if (spins < 100000)
            pause();
        else
            std::this_thread::yield();
}

} // namespace kalvor
