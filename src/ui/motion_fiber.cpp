#include "ui/motion_fiber.h"

#include <sys/mman.h>
#include <ucontext.h>

#include <cstdint>
#include <new>
#include <stdexcept>

namespace kalvor::ui {

namespace {

// The job may open a question box (its event loop and painting run on this
// stack), so it gets room as a thread would; pages are taken only as used.
constexpr std::size_t kStackBytes = 8u << 20;
constexpr std::size_t kGuardBytes = 64u << 10;

} // namespace

struct MotionFiber::Context {
    ucontext_t caller{};
    ucontext_t job{};
    void* stack = nullptr;
    std::size_t size = kStackBytes + kGuardBytes;

    Context()
    {
        stack = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                     -1, 0);
        if (stack == MAP_FAILED)
            throw std::bad_alloc();
        // An overflow hits a page that faults instead of the heap below.
        mprotect(stack, kGuardBytes, PROT_NONE);
    }
    ~Context() { munmap(stack, size); }
};

MotionFiber::MotionFiber() : context_(std::make_unique<Context>()) {}

MotionFiber::~MotionFiber() = default;

void MotionFiber::entry(unsigned lo, unsigned hi)
{
    auto* self = reinterpret_cast<MotionFiber*>((static_cast<std::uintptr_t>(hi) << 32) | lo);
    try {
        self->job_();
    } catch (...) {
        self->failure_ = std::current_exception();
    }
    self->ended_ = true;
    // Returning would end the thread's context chain: go back by hand.
    swapcontext(&self->context_->job, &self->context_->caller);
}

bool MotionFiber::start(std::function<void()> job)
{
    if (state_ != State::Idle)
        throw std::logic_error("a motion is already running");
    job_ = std::move(job);
    failure_ = nullptr;
    ended_ = false;
    Context& c = *context_;
    getcontext(&c.job);
    c.job.uc_stack.ss_sp = c.stack;
    c.job.uc_stack.ss_size = c.size;
    c.job.uc_link = nullptr;
    const auto self = reinterpret_cast<std::uintptr_t>(this);
    makecontext(&c.job, reinterpret_cast<void (*)()>(&MotionFiber::entry), 2, static_cast<unsigned>(self & 0xffffffffu),
                static_cast<unsigned>(self >> 32));
    return switchIn();
}

bool MotionFiber::resume()
{
    if (state_ != State::Suspended)
        return state_ == State::Idle;
    return switchIn();
}

bool MotionFiber::switchIn()
{
    state_ = State::Running;
    swapcontext(&context_->caller, &context_->job);
    if (!ended_) {
        state_ = State::Suspended;
        return false;
    }
    state_ = State::Idle;
    job_ = nullptr;
    if (failure_) {
        std::exception_ptr e = failure_;
        failure_ = nullptr;
        std::rethrow_exception(e);
    }
    return true;
}

void MotionFiber::suspend()
{
    if (state_ != State::Running)
        return;
    swapcontext(&context_->job, &context_->caller);
}

} // namespace kalvor::ui
