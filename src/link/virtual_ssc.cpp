#include "link/virtual_ssc.h"

#include <algorithm>
#include <chrono>

#include "link/line_settings.h"

namespace kalvor {

namespace {

using Clock = std::chrono::steady_clock;

// Start bit, eight data bits, stop bit.
Clock::duration byteTime(int baud)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(10.0 / std::max(baud, 1)));
}

} // namespace

VirtualSsc::VirtualSsc() : worker_([this] { run(); }) {}

VirtualSsc::~VirtualSsc()
{
    {
        std::lock_guard lock(m_);
        stop_ = true;
    }
    work_.notify_all();
    worker_.join();
}

VirtualSsc::State VirtualSsc::state() const
{
    std::lock_guard lock(m_);
    State s = state_;
    s.pending = static_cast<int>(queue_.size());
    return s;
}

void VirtualSsc::connect(int baud)
{
    std::lock_guard lock(m_);
    queue_.clear();
    decoder_.reset();
    state_.inUse = true;
    state_.baud = baud;
    ++state_.revision;
}

void VirtualSsc::disconnect()
{
    {
        std::lock_guard lock(m_);
        queue_.clear();
        decoder_.reset();
        state_.inUse = false;
        ++state_.revision;
    }
    empty_.notify_all();
}

void VirtualSsc::setBaud(int baud)
{
    std::lock_guard lock(m_);
    state_.baud = baud;
    ++state_.revision;
}

void VirtualSsc::feed(std::string_view bytes)
{
    if (bytes.empty())
        return;
    {
        std::lock_guard lock(m_);
        if (queue_.empty())
            lineFree_ = std::max(lineFree_, Clock::now());
        queue_.insert(queue_.end(), bytes.begin(), bytes.end());
        ++state_.revision;
    }
    work_.notify_all();
}

int VirtualSsc::pending() const
{
    std::lock_guard lock(m_);
    return static_cast<int>(queue_.size());
}

bool VirtualSsc::waitEmpty(double timeoutSeconds)
{
    std::unique_lock lock(m_);
    return empty_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [this] { return queue_.empty(); });
}

void VirtualSsc::take(unsigned char byte)
{
    if (auto cmd = decoder_.feed(byte)) {
        ++state_.commands;
        if (cmd->servo >= 0 && cmd->servo < 8)
            state_.positions[static_cast<std::size_t>(cmd->servo)] = cmd->position;
        ++state_.revision;
    }
}

void VirtualSsc::run()
{
    std::unique_lock lock(m_);
    while (!stop_) {
        if (queue_.empty()) {
            work_.wait(lock);
            continue;
        }
        // The byte at the head has left the line once a byte time has passed
        // since the line was free; take every byte that is through by now.
        const auto step = byteTime(state_.baud);
        const auto now = Clock::now();
        if (lineFree_ + step > now) {
            work_.wait_until(lock, lineFree_ + step);
            continue;
        }
        while (!queue_.empty() && lineFree_ + step <= now) {
            const unsigned char b = queue_.front();
            queue_.pop_front();
            lineFree_ += step;
            take(b);
        }
        if (queue_.empty())
            empty_.notify_all();
    }
}

VirtualSscLine::VirtualSscLine(std::shared_ptr<VirtualSsc> board) : board_(std::move(board)) {}

VirtualSscLine::~VirtualSscLine()
{
    close();
}

bool VirtualSscLine::open(int, const std::string& settings, int outBufferSize, std::string* error)
{
    const auto parsed = parseLineSettings(settings);
    if (!parsed) {
        if (error)
            *error = "invalid line settings \"" + settings + "\"";
        return false;
    }
    close();
    settings_ = settings;
    bufferSize_ = outBufferSize;
    board_->connect(parsed->baud);
    open_ = true;
    return true;
}

void VirtualSscLine::close()
{
    if (open_) {
        // As a real port does, let the bytes already written reach the board,
        // but do not hold the program for long (a backlog at exit).
        board_->waitEmpty(2.0);
        board_->disconnect();
    }
    open_ = false;
}

bool VirtualSscLine::setSettings(const std::string& settings)
{
    const auto parsed = parseLineSettings(settings);
    if (!parsed)
        return false;
    settings_ = settings;
    if (open_)
        board_->setBaud(parsed->baud);
    return true;
}

bool VirtualSscLine::write(std::string_view bytes)
{
    if (!open_)
        return false;
    board_->feed(bytes);
    return true;
}

int VirtualSscLine::bytesWaiting()
{
    return open_ ? board_->pending() : 0;
}

bool VirtualSscLine::drain()
{
    if (!open_)
        return false;
    // A byte takes at most 10 / 110 s at the slowest rate anyone uses; allow
    // for that on the whole buffer before calling the line stuck.
    const double limit = 2.0 + board_->pending() * 10.0 / 110.0;
    return board_->waitEmpty(limit);
}

} // namespace kalvor
