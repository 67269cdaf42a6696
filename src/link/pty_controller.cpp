/*
 * Emulates a servo controller on a pseudo-terminal. start opens a raw pty pair and a wake pipe,
 * then runs a reader thread that reads freely, or one byte per byte-time when baud_ is positive.
 * take decodes the bytes under the mutex and records each command and the last position of servos
 * 0 to 7. It then wakes waiters and calls the callback outside the lock. stop signals the pipe,
 * joins the thread and closes every descriptor.
 */
#include "link/pty_controller.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "link/clock.h"

namespace kalvor {

PtyController::PtyController(Callback onCommand) : onCommand_(std::move(onCommand)) {}

PtyController::~PtyController()
{
    stop();
}

bool PtyController::start(std::string* error)
{
    // Any running thread is stopped first, so start may be called again.
    stop();
    termios raw{};
    ::cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    ::cfsetspeed(&raw, B9600);
    if (::openpty(&master_, &slave_, nullptr, &raw, nullptr) != 0) {
        if (error)
            *error = std::string("openpty: ") + std::strerror(errno);
        master_ = slave_ = -1;
        return false;
    }
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    char name[128] = {};
    // On failure stop closes the pty pair and any pipe end already made.
    if (::ptsname_r(master_, name, sizeof name) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        if (error)
            *error = std::string("pty: ") + std::strerror(errno);
        stop();
        return false;
    }
    path_ = name;
    reader_ = std::thread([this] { baud_ > 0 ? runPaced() : run(); });
    return true;
}

void PtyController::stop()
{
    if (reader_.joinable()) {
        const char x = 0;
        // One byte on the wake pipe makes the reader's poll return, so join cannot block forever.
        [[maybe_unused]] ssize_t n = ::write(wake_[1], &x, 1);
        reader_.join();
    }
    for (int* fd : {&master_, &slave_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void PtyController::run()
{
    SteadyClock clock;
    unsigned char buf[4096];
    for (;;) {
        pollfd p[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int r = ::poll(p, 2, -1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Any wake-pipe event ends the thread, even with data still pending.
        if (p[1].revents)
            return;
        if (p[0].revents & POLLIN) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            const double t = clock.seconds();
            if (n <= 0) {
                if (n < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                return;
            }
            take(buf, static_cast<std::size_t>(n), t);
        } else if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            return;
        }
    }
}

void PtyController::take(const unsigned char* bytes, std::size_t n, double time)
{
    std::vector<Received> fresh;
    {
        std::lock_guard lock(m_);
        bytes_ += n;
        for (std::size_t i = 0; i < n; ++i) {
            if (auto cmd = decoder_.feed(bytes[i])) {
                Received rc{cmd->servo, cmd->position, time};
                received_.push_back(rc);
                // Commands for servos outside 0..7 are still recorded but set no position.
                if (cmd->servo >= 0 && cmd->servo < 8)
                    positions_[static_cast<std::size_t>(cmd->servo)] = cmd->position;
                fresh.push_back(rc);
            }
        }
    }
    // Notifying and calling back after the lock is released lets a callback call received() or
    // positions() without deadlocking on the non-recursive mutex.
    arrived_.notify_all();
    if (onCommand_)
        for (const auto& rc : fresh)
            onCommand_(rc);
}

bool PtyController::restUntil(double t)
{
    SteadyClock clock;
    for (;;) {
        const double left = t - clock.seconds();
        if (left <= 0)
            return true;
        pollfd p{wake_[0], POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left * 1000));
        // False means the wake pipe was signalled and the caller should return.
        if (r > 0)
            return false;
        // poll's millisecond timeout truncates: with 0.4 ms left poll gets 0, and the clock's
        // sleep finishes the wait.
        if (r == 0 && left < 0.001) {
            clock.sleepUntil(t);
            return true;
        }
    }
}

// One byte at a time, each only once the line is free for it: the writer's
// side of the pseudo-terminal then fills up exactly as a real line's would.
void PtyController::runPaced()
{
    SteadyClock clock;
    // Ten bit times per byte; e.g. at 9600 baud one byte takes about 1.04 ms.
    const double byteTime = 10.0 / baud_;
    double lineFree = 0; // when the last byte's stop bit ends
    for (;;) {
        if (!restUntil(lineFree))
            return;
        // A byte already waiting starts the moment the line is free; on an
        // idle line the next byte starts when it arrives.
        pollfd p[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        int r = ::poll(p, 2, 0);
        const bool waiting = r > 0 && (p[0].revents & POLLIN);
        if (!waiting && r >= 0)
            r = ::poll(p, 2, -1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (p[1].revents)
            return;
        if (p[0].revents & POLLIN) {
            unsigned char byte = 0;
            const ssize_t n = ::read(master_, &byte, 1);
            if (n <= 0) {
                if (n < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                return;
            }
            // A byte already waiting starts when the previous one ends; otherwise it starts now.
            // E.g. lineFree 5.000 with byteTime 0.001 gives 5.001.
            lineFree = (waiting && lineFree > 0 ? lineFree : clock.seconds()) + byteTime;
            if (!restUntil(lineFree))
                return;
            // The byte is delivered only after its stop bit, stamped with that end time.
            take(&byte, 1, lineFree);
        } else if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            return;
        }
    }
}

std::vector<PtyController::Received> PtyController::received() const
{
    std::lock_guard lock(m_);
    return received_;
}

std::array<int, 8> PtyController::positions() const
{
    std::lock_guard lock(m_);
    return positions_;
}

std::size_t PtyController::byteCount() const
{
    std::lock_guard lock(m_);
    return bytes_;
}

void PtyController::clear()
{
    std::lock_guard lock(m_);
    received_.clear();
    // positions_ is kept, so the last known servo positions survive a clear.
    bytes_ = 0;
}

bool PtyController::waitForCommands(std::size_t n, double timeoutSeconds) const
{
    std::unique_lock lock(m_);
    // False on timeout when fewer than n commands have arrived since the last clear.
    return arrived_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                             [&] { return received_.size() >= n; });
}

} // namespace kalvor
