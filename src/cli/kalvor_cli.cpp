// kalvor-cli: Kalvor without a display. Exports a sequence's command stream,
// plays a sequence on a controller, or simulates a controller on a
// pseudo-terminal.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <deque>
#include <mutex>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/batch_commands.h"
#include "app/command_result.h"
#include "app/editor_state.h"
#include "cli/board_commands.h"
#include "cli/cli_ports.h"
#include "cli/plot_command.h"
#include "link/clock.h"
#include "app/modes.h"
#include "link/posix_serial.h"
#include "link/pty_controller.h"
#include "app/port_commands.h"
#include "app/export_commands.h"
#include "app/playback_commands.h"
#include "app/playback_progress_line.h"
#include "sequence/numbers.h"
#include "app/configuration_commands.h"
#include "app/sequence_files.h"

using namespace kalvor;

namespace {

const char* kUsage = "Usage:\n"
                     "  kalvor-cli export SEQ.KLV NAME\n"
                     "      Write the ASCII code files of a sequence, as File > Export ASCII code...\n"
                     "      does when NAME is chosen: NAME.A24 or NAME.A96 gives that one file,\n"
                     "      any other NAME gives NAME.A24 and NAME.A96.\n"
                     "  kalvor-cli play SEQ.KLV --port DEVICE [--config FILE.CFG] [--baud 2400|9600]\n"
                     "      Play a whole sequence on the controller at DEVICE. With a configuration\n"
                     "      the servos are first brought home and to the first step, as going On Line\n"
                     "      does; without one they are sent straight to the first step.\n"
                     "  kalvor-cli simulate [--baud N]\n"
                     "      Start a virtual SSC controller on a pseudo-terminal, print its device\n"
                     "      path and every command it receives, until interrupted.\n"
                     "  kalvor-cli ports [--config-dir DIR] [--probe [--baud N] [--settle MS]]\n"
                     "      List the serial devices present, whether you may open each, and the\n"
                     "      device each of Comm1..Comm4 uses; --probe asks each device whether our\n"
                     "      firmware answers, with its version, baud rate and stored show.\n"
                     "  kalvor-cli board-send SEQ.KLV --port DEVICE [--config FILE.CFG] [--baud N]\n"
                     "                       [--settle MS] [SHOW OPTIONS]\n"
                     "      Store the sequence as a show on a board running our firmware.\n"
                     "  kalvor-cli board-image SEQ.KLV OUT.hex [--config FILE.CFG] [--firmware F.hex]\n"
                     "                        [SHOW OPTIONS]\n"
                     "      Write a flash image of the firmware with the show built in, for avrdude.\n"
                     "      SHOW OPTIONS: --autostart (play at power-up), --loop N|forever,\n"
                     "      --pause MS (between rounds), --end hold|home.\n"
                     "  kalvor-cli --help\n"
                     "Options may stand anywhere; after -- every argument is a name, even one\n"
                     "that starts with '-'. On Ctrl+C (or SIGTERM, SIGHUP) play stops after a whole\n"
                     "command, lets the line empty and exits with 128 + the signal's number.\n";

int fail(const std::string& message)
{
    std::cerr << "kalvor-cli: " << message << "\n";
    return 1;
}

int usageError(const std::string& message)
{
    std::cerr << "kalvor-cli: " << message << "\n\n" << kUsage;
    return 2;
}

// Message boxes go to standard error and take their default answer; file
// dialogs are never wanted here and count as Cancel. Questions get Cancel
// without being printed: the command that asked says what it refused. The
// port's box is left to the caller too, which names the device and reason.
class TerminalPrompter : public Prompter {
public:
    MsgAnswer messageBox(const MessageBoxRequest& r) override
    {
        if (r.buttons == MsgButtons::OkCancel)
            return MsgAnswer::Cancel;
        if (r.title != "Com Port Problem")
            std::cerr << "kalvor-cli: " << r.title << ": " << r.text << "\n";
        return r.defaultButton;
    }
    std::optional<std::string> openFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> saveFile(const FileDialogRequest&) override { return std::nullopt; }
};

// The arguments of one command: options (--name, some taking a value) may
// stand anywhere; everything else, and everything after "--", is a name.
struct Arguments {
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::string>> options;
    bool help = false;
    std::string error; // a usage error, empty when none

    const std::string* option(const std::string& name) const
    {
        const std::string* found = nullptr;
        for (const auto& [n, v] : options)
            if (n == name)
                found = &v;
        return found;
    }
};

Arguments parseArguments(const std::vector<std::string>& args, const std::vector<std::string>& valued)
{
    Arguments out;
    bool namesOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (namesOnly || a.empty() || a[0] != '-' || a == "-") {
            out.names.push_back(a);
        } else if (a == "--") {
            namesOnly = true;
        } else if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (std::find(valued.begin(), valued.end(), a) != valued.end()) {
            if (i + 1 >= args.size()) {
                out.error = a + " needs a value";
                return out;
            }
            out.options.emplace_back(a, args[++i]);
        } else {
            out.error = "unknown option " + a + " (a name that starts with '-' goes after --)";
            return out;
        }
    }
    return out;
}

// The error texts of the readers name the file already when the file itself
// could not be read; a content error gets the file put in front.
std::string aboutFile(const std::string& what, const std::string& path, const std::string& error)
{
    if (error.find(path) != std::string::npos)
        return error;
    return what + " " + path + ": " + error;
}

// Open Data's failure, in the reader's words about the file.
int openFailed(const std::string& path, const CommandResult& opened)
{
    return fail(aboutFile("cannot open", path, opened.reason));
}

int runExport(const std::vector<std::string>& rawArgs)
{
    const Arguments parsed = parseArguments(rawArgs, {});
    if (!parsed.error.empty())
        return usageError(parsed.error);
    if (parsed.help) {
        std::cout << kUsage;
        return 0;
    }
    const auto& args = parsed.names;
    if (args.size() != 2)
        return usageError("export needs SEQ.KLV and NAME");
    EditorState s;
    TerminalPrompter prompter;
    s.prompter = &prompter;
    const CommandResult opened = openSequenceFile(s, args[0]);
    if (!opened)
        return openFailed(args[0], opened);
    const CommandResult exported = exportAsciiCode(s, args[1]);
    if (!exported)
        return fail(exported.reason.empty() ? exported.status : "Data not saved: " + exported.reason);
    std::cout << exported.status << "\n";
    return 0;
}

// Shows how far a send has come on standard error, on one line.
void showPlayProgress(std::size_t sent, std::size_t total, int percent)
{
    std::fprintf(stderr, "\rPlaying: %zu of %zu bytes (%3d%%)", sent, total, percent);
}

std::optional<int> parseBaud(const std::string& text)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < 50 || v > 32767)
        return std::nullopt;
    return static_cast<int>(v);
}

// Set by SIGINT, SIGTERM or SIGHUP: play stops at the next command boundary.
std::atomic<bool> gStop{false};
volatile std::sig_atomic_t gSignal = 0;

void onStopSignal(int sig)
{
    gSignal = sig;
    gStop = true;
}

void catchStopSignals()
{
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a wait in progress returns and looks at the flag.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

// After a stop: what is queued in the driver drains (a fraction of a second
// at most, never cut inside a command), the exclusive-use flag is cleared and
// the port closed. Exit status 128 + the signal, as a shell reports it.
int stopped(SerialLine& device)
{
    device.close();
    std::cerr << "\nStopped.\n";
    return 128 + static_cast<int>(gSignal);
}

int runPlay(const std::vector<std::string>& rawArgs)
{
    const Arguments parsed = parseArguments(rawArgs, {"--port", "--config", "--baud"});
    if (!parsed.error.empty())
        return usageError(parsed.error);
    if (parsed.help) {
        std::cout << kUsage;
        return 0;
    }
    if (parsed.names.size() > 1)
        return usageError("unexpected argument " + parsed.names[1]);
    const std::string seq = parsed.names.empty() ? std::string() : parsed.names[0];
    const std::string port = parsed.option("--port") ? *parsed.option("--port") : std::string();
    const std::string config = parsed.option("--config") ? *parsed.option("--config") : std::string();
    std::optional<int> baud;
    if (const std::string* b = parsed.option("--baud")) {
        baud = parseBaud(*b);
        if (!baud || (*baud != 2400 && *baud != 9600))
            return usageError("--baud takes 2400 or 9600");
    }
    if (seq.empty() || port.empty())
        return usageError("play needs SEQ.KLV and --port DEVICE");
    if (port.rfind("/dev/ttyS", 0) == 0)
        std::cerr << "kalvor-cli: note: " << port << " is a built-in serial port; make sure no console runs on it.\n";

    catchStopSignals();
    EditorState s;
    TerminalPrompter prompter;
    SteadyClock clock;
    PosixSerialLine device(port);
    PlaybackProgressLine line(device, s, showPlayProgress);
    s.prompter = &prompter;
    s.clock = &clock;
    s.line = &line;
    s.interrupt = &gStop;

    const CommandResult opened = openSequenceFile(s, seq);
    if (!opened)
        return openFailed(seq, opened);

    if (!config.empty()) {
        std::string error;
        const auto record = readConfigRecord(config, &error);
        if (!record)
            return fail(aboutFile("cannot read configuration", config, error));
        const CommandResult applied = applyConfigurationRecord(s, *record);
        if (!applied)
            return fail("cannot apply configuration " + config + ": " + applied.reason);
        if (baud)
            reopenPortAtBaud(s, *baud);
    } else {
        openCommPortAtBaud(s, 1, baud.value_or(9600));
    }
    // Applying a configuration opens its port too, so the line itself tells
    // whether one of the openings above succeeded.
    const CommandResult portOpen = lineOpened(s);
    if (!portOpen)
        return fail("cannot open port " + (portOpen.reason.empty() ? port : portOpen.reason));
    if (gStop)
        return stopped(device);

    if (!config.empty()) {
        const CommandResult onLine = goOnLine(s);
        if (gStop)
            return stopped(device);
        if (!onLine)
            return fail("cannot go On Line: " + onLine.status);
    } else {
        const CommandResult onLine = goOnLineAtFirstStep(s);
        if (!onLine)
            return gStop ? stopped(device) : fail(port + ": " + onLine.status);
    }

    std::cerr << "Playing " << seq << " (" << (s.grid.columnCount() - 2) << " steps) at " << s.robot.baudRate
              << " baud on " << port << "\n";
    const CommandResult played = playSequence(s);
    if (gStop)
        return stopped(device);
    std::fprintf(stderr, "\n");
    if (!played)
        return fail(played.status.empty() ? "playing failed" : played.status);
    device.close();
    std::cerr << "Done.\n";
    return 0;
}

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

int runSimulate(const std::vector<std::string>& rawArgs)
{
    const Arguments parsed = parseArguments(rawArgs, {"--baud"});
    if (!parsed.error.empty())
        return usageError(parsed.error);
    if (parsed.help) {
        std::cout << kUsage;
        return 0;
    }
    if (!parsed.names.empty())
        return usageError("unexpected argument " + parsed.names[0]);
    int baud = 9600;
    if (const std::string* b = parsed.option("--baud")) {
        const auto rate = parseBaud(*b);
        if (!rate)
            return usageError("--baud takes a rate such as 2400 or 9600");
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

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usageError("no command given");
    const std::string cmd = args.front();
    args.erase(args.begin());
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::cout << kUsage << kPlotUsage;
        return 0;
    }
    try {
        if (cmd == "export")
            return runExport(args);
        if (cmd == "play")
            return runPlay(args);
        if (cmd == "simulate")
            return runSimulate(args);
        if (cmd == "ports")
            return runPorts(args);
        if (cmd == "plot")
            return runPlot(args);
        if (cmd == "board-send")
            return runBoardSend(args);
        if (cmd == "board-image")
            return runBoardImage(args);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return usageError("unknown command " + cmd);
}
