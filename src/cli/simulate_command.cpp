// kalvor-cli simulate: a virtual SSC controller on a pseudo-terminal.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "cli/cli_support.h"
#include "cli/stop_signals.h"
#include "cli/subcommands.h"
#include "link/clock.h"
#include "link/pty_controller.h"

namespace kalvor::cli {

namespace {

// The simulator's output: lines are handed over here by the board's thread
// and written by the main thread only when standard output can take them,
// so a reader that never reads cannot hold the program past Ctrl+C.
class OutputQueue {
public:
    void push(std::string line)
    {
        std::lock_guard lock(m_);
        if (lines_.size() < kMaxLines)
            lines_.push_back(std::move(line));
    }
    // Writes what standard output takes now.
    void flush()
    {
        for (;;) {
            std::string line;
            {
                std::lock_guard lock(m_);
                if (lines_.empty() || broken_)
                    return;
                line = lines_.front();
            }
            pollfd p{STDOUT_FILENO, POLLOUT, 0};
            if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLOUT))
                return;
            const ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
            std::lock_guard lock(m_);
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                broken_ = true; // the reader went away
                return;
            }
            if (n <= 0)
                return;
            if (static_cast<std::size_t>(n) < line.size())
                lines_.front().erase(0, static_cast<std::size_t>(n));
            else
                lines_.pop_front();
        }
    }

private:
    static constexpr std::size_t kMaxLines = 100000;
    std::mutex m_;
    std::deque<std::string> lines_;
    bool broken_ = false;
};

int runSimulate(const std::string& baudText)
{
    int baud = 9600;
    if (!baudText.empty()) {
        const auto rate = parseBaud(baudText);
        if (!rate)
            throw UsageError("--baud takes a rate such as 2400 or 9600");
        baud = *rate;
    }
    catchStopSignals();
    std::signal(SIGPIPE, SIG_IGN);
    OutputQueue out;
    SteadyClock clock;
    const double t0 = clock.seconds();
    char text[96];
    // Each command is stamped with the moment its last byte has crossed the
    // line, as a real board receives it.
    PtyController board([&](const PtyController::Received& r) {
        // The time goes through to_chars: a "." whatever locale the process has.
        char seconds[32];
        const auto done = std::to_chars(seconds, seconds + sizeof seconds, r.time - t0, std::chars_format::fixed, 4);
        const std::string_view stamp(seconds, static_cast<std::size_t>(done.ptr - seconds));
        std::snprintf(text, sizeof text, "%*s%.*s  servo %d  position %3d\n",
                      static_cast<int>(10 - std::min<std::size_t>(10, stamp.size())), "",
                      static_cast<int>(stamp.size()), stamp.data(), r.servo, r.position);
        out.push(text);
    });
    board.setLineRate(baud);
    std::string error;
    if (!board.start(&error))
        return fail("cannot start the virtual controller: " + error);
    out.push("Virtual SSC controller on " + board.devicePath() + " (" + std::to_string(baud) + " baud, " +
             std::to_string(baud / 30) + " commands a second). Ctrl+C stops it.\n");
    while (!gStop) {
        out.flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    board.stop();
    out.push("Stopped after " + std::to_string(board.received().size()) + " commands.\n");
    out.flush();
    return 0;
}

} // namespace

Subcommand addSimulateCommand(CLI::App& root)
{
    auto baud = std::make_shared<std::string>();
    CLI::App* sub = addSubcommand(root, "simulate", "[--baud N]",
                                  "Start a virtual SSC controller on a pseudo-terminal, print its device\n"
                                  "path and every command it receives, until interrupted.");
    sub->add_option("--baud", *baud, "the line's rate (9600 unless given)")->option_text("N");
    return {sub, [baud] { return runSimulate(*baud); }};
}

} // namespace kalvor::cli
