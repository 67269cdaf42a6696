// kalvor-cli export interrupted for real while it writes the largest files a
// sequence gives (a real child process, real signals, a real size limit):
// whatever happens, the folder holds afterwards what it held before.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "support/swinging_sequence.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}


std::set<std::string> namesIn(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// Bytes the process has written so far, from /proc.
long long bytesWritten(pid_t pid)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "wchar:")
            return value;
    return 0;
}

struct ExportStop : ::testing::Test {
    fs::path dir, errFile;
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("kalvor-export-stop-" + std::to_string(::getpid()));
        errFile = dir.string() + ".err";
        fs::create_directories(dir);
        std::ofstream(dir / "big.KLV", std::ios::binary) << kalvor::test::swingingSequenceText(500, "largest");
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        fs::remove(errFile);
    }

    // Starts `kalvor-cli export big.KLV out` as a shell would: default
    // signal actions, and the given limit on file size.
    pid_t startExport(rlim_t sizeLimit = RLIM_INFINITY, int ignored = 0) const
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ})
                std::signal(sig, sig == ignored ? SIG_IGN : SIG_DFL);
            const rlimit lim{sizeLimit, sizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &lim);
            std::freopen(errFile.c_str(), "w", stderr);
            ::execl(KALVOR_CLI, KALVOR_CLI, "export", (dir / "big.KLV").c_str(), (dir / "out").c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }
    std::string errors() const { return slurp(errFile); }

    // The exit status, or 1000 + the signal that ended the process.
    static int waitFor(pid_t pid)
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }
};

TEST_F(ExportStop, SignalsDuringTheLargestExportLeaveNoFileBehind)
{
    const int probe = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
    const bool unnamedFiles = probe >= 0;
    if (probe >= 0)
        ::close(probe);
    const struct {
        int signal;
        int exit; // 1000 + signal: ended by it
        bool ignoredAtStart = false; // as nohup leaves SIGHUP
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}, {SIGKILL, 1000 + SIGKILL}, {SIGHUP, 0, true}};
    for (const auto& c : cases) {
        if (c.signal == SIGKILL && !unnamedFiles) {
            std::printf("[ skip ] SIGKILL: this file system has no unnamed files (O_TMPFILE)\n");
            continue;
        }
        const pid_t pid = startExport(RLIM_INFINITY, c.ignoredAtStart ? c.signal : 0);
        // Some megabytes into the files.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (bytesWritten(pid) < (8 << 20) && std::chrono::steady_clock::now() < giveUp) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the export ended before the signal: " << errors();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(::kill(pid, c.signal), 0);
        EXPECT_EQ(waitFor(pid), c.exit) << strsignal(c.signal) << "\n" << errors();
        if (c.ignoredAtStart) {
            EXPECT_EQ(namesIn(dir), (std::set<std::string>{"big.KLV", "out.A24", "out.A96"})) << "nohup";
        } else {
            EXPECT_EQ(namesIn(dir), std::set<std::string>{"big.KLV"}) << strsignal(c.signal);
        }
        if (c.signal != SIGKILL && !c.ignoredAtStart) {
            EXPECT_NE(errors().find("Stopped."), std::string::npos) << errors();
        }
        for (const auto& name : namesIn(dir))
            if (name != "big.KLV")
                fs::remove(dir / name);
    }
}

// Under ulimit -f the export says the file is too large and leaves nothing.
TEST_F(ExportStop, AFileSizeLimitGivesFileTooLarge)
{
    const pid_t pid = startExport(1 << 20);
    EXPECT_EQ(waitFor(pid), 1) << errors();
    EXPECT_NE(errors().find((dir / "out.A24").string() + ": cannot write: file too large"), std::string::npos)
        << errors();
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"big.KLV"});
}

// A link to a device as the export's name: refused with its path and kind,
// and the device stays a device.
TEST_F(ExportStop, ALinkToADeviceIsRefused)
{
    if (::mknod((dir / "devnull").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    fs::create_symlink("devnull", dir / "sink.A96");
    const std::string cmd = std::string(KALVOR_CLI) + " export " + std::string(CLI_FIXTURES) + "/step.KLV " +
                            (dir / "sink.A96").string() + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    const int status = ::pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find((dir / "sink.A96").string() + ": a link to " + (dir / "devnull").string() +
                       ", a character device, not a regular file"),
              std::string::npos)
        << out;
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "devnull").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

} // namespace
