// kalvor-cli stopped by a real signal while it plays into a pseudo-terminal
// read at the line's pace: it stops at a command boundary, lets the little
// that is queued drain, gives the port back and says so.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "link/clock.h"
#include "link/pty_controller.h"

namespace fs = std::filesystem;
using kalvor::PtyController;

namespace {

double now()
{
    return kalvor::SteadyClock().seconds();
}

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A data file of `steps` columns of code 1 and dT 100 (one second each);
// column 1 holds `first` for every servo, the others wander.
std::string sequence(int steps, int first)
{
    std::string rows[11];
    for (int c = 0; c < steps; ++c) {
        const char* sep = c ? "\t" : "";
        rows[0] += sep + std::string(c + 1 < steps ? "1" : "0");
        rows[1] += sep + std::string("100");
        rows[2] += sep;
        for (int r = 3; r < 11; ++r)
            rows[r] += sep + std::to_string(c == 0 ? first : 60 + (c * 37 + r * 13) % 140);
    }
    std::string block;
    for (int r = 0; r < 11; ++r)
        block += (r ? "\r" : "") + rows[r];
    return std::to_string(steps) + ",\"" + block + "\",\"test\"\r\n";
}

// The demo robot with every velocity set to v.
std::string robotWithVelocity(int v)
{
    std::string text = slurp(std::string(DEMO_CONFIG) + "/Default.CFG");
    const std::string from = "\t60\t45\t30\t20\t15";
    std::string to;
    for (int i = 0; i < 5; ++i)
        to += "\t" + std::to_string(v);
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct Child {
    pid_t pid = -1;
    // Waits for the exit; -1 if it has not ended within timeoutSeconds (it is
    // then killed).
    int wait(double timeoutSeconds)
    {
        const double end = now() + timeoutSeconds;
        int status = 0;
        while (now() < end) {
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
};

Child spawn(const std::vector<std::string>& args, const fs::path& out, const fs::path& err)
{
    Child c;
    c.pid = ::fork();
    if (c.pid == 0) {
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(err.c_str(), "w", stderr);
        std::vector<char*> argv{const_cast<char*>(KALVOR_CLI)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(KALVOR_CLI, argv.data());
        ::_exit(127);
    }
    return c;
}

struct CliRun : ::testing::Test {
    fs::path dir;
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("kalvor-cli-signals-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "long.KLV", std::ios::binary) << sequence(20, 27);
    }
    void TearDown() override { fs::remove_all(dir); }
};

struct StopCase {
    const char* name;
    int signal;
    int exitCode;
    int baud;
    int velocity; // 0: no configuration, the play starts at once
};

class Signals : public CliRun, public ::testing::WithParamInterface<StopCase> {};

TEST_P(Signals, StopAtACommandBoundaryDrainAndGiveThePortBack)
{
    const StopCase& c = GetParam();
    PtyController board;
    board.setLineRate(c.baud);
    ASSERT_TRUE(board.start());
    std::vector<std::string> args{"play",   (dir / "long.KLV").string(), "--port", board.devicePath(),
                                  "--baud", std::to_string(c.baud)};
    if (c.velocity) {
        std::ofstream(dir / "robot.CFG", std::ios::binary) << robotWithVelocity(c.velocity);
        args.push_back("--config");
        args.push_back((dir / "robot.CFG").string());
    }
    Child child = spawn(args, dir / "out", dir / "err");
    // Half a second into the play (or into the homing move).
    ASSERT_TRUE(board.waitForCommands(static_cast<std::size_t>(c.baud / 30 / 2 + 8), 10)) << slurp(dir / "err");
    ASSERT_EQ(::kill(child.pid, c.signal), 0);
    // Read after the signal went: a late reading only makes what came after
    // it look shorter.
    const double signalled = now();
    const int code = child.wait(5);
    const double exited = now();
    std::this_thread::sleep_for(std::chrono::milliseconds(900));

    EXPECT_EQ(code, c.exitCode) << slurp(dir / "err");
    EXPECT_NE(slurp(dir / "err").find("Stopped.\n"), std::string::npos) << slurp(dir / "err");
    const auto got = board.received();
    ASSERT_FALSE(got.empty());
    // Whole commands only, and the play cut short: less than half of its 19 s
    // went out.
    EXPECT_EQ(board.byteCount(), 3 * got.size());
    EXPECT_LT(board.byteCount(), static_cast<std::size_t>(19 * c.baud / 10 / 2));
    // How soon the line fell quiet is shown, not checked here: the program
    // runs in another process, where its pacer's readings cannot be seen,
    // and a pseudo-terminal reports no output queue, so the board's stamps
    // also carry how late the machine ran the kernel's pty worker and the
    // board's thread (seen: 420 ms with the program gone 4 ms after the
    // signal). The bound itself, what was in flight (the 40 ms lead) and at
    // most one more piece, is checked where the pacer is seen:
    // StopOnPacedPty, on the same stop path.
    const double lastByte = got.back().time - signalled;
    std::printf("[ stop ] %s at %d baud: last byte %.1f ms after the signal, exit after %.1f ms\n", c.name, c.baud,
                lastByte * 1e3, (exited - signalled) * 1e3);
    // The exclusive-use flag is cleared: the next program can open the port.
    const int fd = ::open(board.devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    int exclusive = -1;
    ASSERT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(PlayStops, Signals,
                         ::testing::Values(StopCase{"SIGINT", SIGINT, 130, 9600, 0},
                                           StopCase{"SIGTERM", SIGTERM, 143, 9600, 0},
                                           StopCase{"SIGHUP", SIGHUP, 129, 9600, 0},
                                           StopCase{"SIGINT", SIGINT, 130, 2400, 0},
                                           // A homing move of 5 s: Ctrl+C stops it as it stops the play.
                                           StopCase{"SIGINT during homing", SIGINT, 130, 9600, 567}),
                         [](const auto& info) {
                             std::string n = std::string(info.param.name) + "_" + std::to_string(info.param.baud);
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST_F(CliRun, AMoveLongerThanAMinuteIsRefusedWithAReason)
{
    PtyController board;
    ASSERT_TRUE(board.start());
    std::ofstream(dir / "robot.CFG", std::ios::binary) << robotWithVelocity(32767);
    Child child = spawn(
        {"play", (dir / "long.KLV").string(), "--port", board.devicePath(), "--config", (dir / "robot.CFG").string()},
        dir / "out", dir / "err");
    EXPECT_EQ(child.wait(10), 1);
    const std::string err = slurp(dir / "err");
    EXPECT_NE(err.find("Move not made: it would take"), std::string::npos) << err;
    EXPECT_NE(err.find("more than 60 s"), std::string::npos) << err;
}

// A board that resets when its port opens misses what comes at once: play
// waits --settle MS, or for a port named CommN the [settle] of ports.ini,
// before the first command.
TEST_F(CliRun, PlayWaitsForABoardThatResetsWhenItsPortOpens)
{
    std::ofstream(dir / "short.KLV", std::ios::binary) << sequence(2, 27);
    for (const bool fromPortsIni : {false, true}) {
        PtyController board;
        ASSERT_TRUE(board.start());
        std::vector<std::string> args{"play", (dir / "short.KLV").string(), "--port"};
        if (fromPortsIni) {
            std::ofstream(dir / "ports.ini", std::ios::binary)
                << "[ports]\nComm3=" << board.devicePath() << "\n[settle]\nComm3=700\n";
            args.insert(args.end(), {"comm3", "--config-dir", dir.string()});
        } else {
            args.insert(args.end(), {board.devicePath(), "--settle", "700"});
        }
        const double started = now();
        Child child = spawn(args, dir / "out", dir / "err");
        ASSERT_TRUE(board.waitForCommands(1, 10)) << slurp(dir / "err");
        EXPECT_GE(board.received().front().time - started, 0.7) << fromPortsIni;
        EXPECT_EQ(child.wait(20), 0) << slurp(dir / "err");
    }
}

TEST_F(CliRun, SimulateStopsOnSigintWhenNobodyReadsItsOutput)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ::fcntl(pipeFds[1], F_SETPIPE_SZ, 4096); // a page: a hundred lines fill it
    const pid_t sim = ::fork();
    if (sim == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::execl(KALVOR_CLI, KALVOR_CLI, "simulate", "--baud", "9600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // Read the banner line only, then never again.
    std::string banner;
    char ch;
    while (::read(pipeFds[0], &ch, 1) == 1 && ch != '\n')
        banner += ch;
    const auto at = banner.find("/dev/");
    ASSERT_NE(at, std::string::npos) << banner;
    const std::string device = banner.substr(at, banner.find(' ', at) - at);

    // 0.7 s of commands: far more lines than the pipe holds.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    std::string stream;
    for (int i = 0; i < 640; ++i)
        stream += {'\xff', static_cast<char>(i % 8), static_cast<char>(i % 200)};
    ASSERT_EQ(::write(fd, stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    ::kill(sim, SIGINT);
    Child c{sim};
    EXPECT_EQ(c.wait(3), 0);
    ::close(fd);
    ::close(pipeFds[0]);
}

} // namespace
