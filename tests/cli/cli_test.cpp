// kalvor-cli run as a user would: a real process, real files, and for play a
// real pseudo-terminal with the simulator on the other end.
#include <gtest/gtest.h>

#include "app/editor_state.h"
#include "app/sequence_files.h"
#include "app/session_history.h"
#include "app/unsaved_work.h"
#include "support/scripted_prompter.h"
#include "support/shell_run.h"

#include <algorithm>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Result = kalvor::test::ShellResult; // stdout and stderr together

Result runCli(const std::string& args, const std::string& folder = {})
{
    const std::string cmd =
        (folder.empty() ? "" : "cd '" + folder + "' && ") + std::string(KALVOR_CLI) + " " + args + " 2>&1";
    return kalvor::test::runShell(cmd);
}

struct Cli : ::testing::Test {
    fs::path dir;
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("kalvor-cli-test-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string fixture(const char* name) const { return std::string(CLI_FIXTURES) + "/" + name; }
};

} // namespace

TEST_F(Cli, ExportWritesTheFilesOfTheMenuCommand)
{
    const fs::path base = dir / "robot";
    Result r = runCli("export " + fixture("step.KLV") + " " + base.string());
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(slurp(dir / "robot.A24"), slurp(fixture("step.A24")));
    EXPECT_EQ(slurp(dir / "robot.A96"), slurp(fixture("step.A96")));
    EXPECT_NE(r.out.find("ASC files for 2400 and for 9600 baud: " + base.string() + " Saved."), std::string::npos);

    // A name with its extension gives that one file only.
    r = runCli("export " + fixture("step.KLV") + " " + (dir / "only.A96").string());
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(slurp(dir / "only.A96"), slurp(fixture("step.A96")));
    EXPECT_FALSE(fs::exists(dir / "only.A96.A24"));
    EXPECT_FALSE(fs::exists(dir / "only.A24"));
}

TEST_F(Cli, BadInputGivesAMessageThatStatesItsCauseOnce)
{
    std::ofstream(dir / "broken.KLV", std::ios::binary) << "3,\"1\t2";
    // A 3-point move over two steps of 300 s: more slots than the stream can count.
    std::ofstream(dir / "long3.KLV", std::ios::binary)
        << "3,\"3\t0\t0\r30000\t30000\t0\r\t\t\r100\t150\t200\r100\t150\t200\r100\t150\t200\r100\t150\t200"
           "\r100\t150\t200\r100\t150\t200\r100\t150\t200\r100\t150\t200\",\"x\"\r\n";
    const std::string missing = (dir / "missing.KLV").string();
    {
        std::string robot = slurp(std::string(DEMO_CONFIG) + "/Default.CFG");
        robot.replace(robot.find("9600"), 4, "4800");
        std::ofstream(dir / "fast.CFG", std::ios::binary) << robot;
    }
    const struct {
        std::string args;
        int code;
        std::string says;
        std::string cause; // must appear exactly once
    } cases[] = {
        {"export " + (dir / "broken.KLV").string() + " " + (dir / "x").string(), 1, "cannot open", ""},
        {"export " + missing + " " + (dir / "x").string(), 1, "cannot open " + missing + ": No such file or directory",
         "No such file or directory"},
        {"export " + fixture("step.KLV") + " " + (dir / "no/such/folder/x").string(), 1,
         "Data not saved: " + (dir / "no/such/folder/x.A24").string(), "No such file or directory"},
        {"export " + (dir / "long3.KLV").string() + " " + (dir / "y").string(), 1, "3-point move at step 1 is too long",
         "too long"},
        {"export " + fixture("step.KLV"), 2, "export needs", ""},
        {"export " + fixture("step.KLV") + " -robot", 2, "unknown option -robot", ""},
        {"play " + fixture("step.KLV"), 2, "--port", ""},
        {"play " + fixture("step.KLV") + " --port " + (dir / "nodevice").string(), 1,
         "cannot open port " + (dir / "nodevice").string() + ": No such file or directory", "No such file"},
        {"play " + fixture("step.KLV") + " --port x --baud 1200", 2, "2400 or 9600", ""},
        {"play --port", 2, "--port needs a value", ""},
        {"fly", 2, "unknown command", ""},
        {"play " + fixture("step.KLV") + " --port x --config " + (dir / "fast.CFG").string(), 1,
         "cannot read configuration " + (dir / "fast.CFG").string() + ": the baud rate 4800 is neither 2400 nor 9600",
         "4800"},
        {"", 2, "no command", ""},
    };
    for (const auto& c : cases) {
        const Result r = runCli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find("kalvor-cli"), std::string::npos) << c.args;
        if (!c.cause.empty()) {
            const auto first = r.out.find(c.cause);
            EXPECT_EQ(r.out.find(c.cause, first + 1), std::string::npos) << "cause twice: " << r.out;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "x.A24"));
    const Result help = runCli("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("kalvor-cli simulate"), std::string::npos);
}

TEST_F(Cli, OptionsAreOptionsWhereverTheyStandAndNamesFollowDoubleDash)
{
    // --help after the names asks for help; it is not a file name.
    Result r = runCli("export " + fixture("step.KLV") + " --help", dir.string());
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Usage:"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "--help.A24"));
    // After -- a name may start with '-'.
    r = runCli("export " + fixture("step.KLV") + " -- -robot", dir.string());
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(slurp(dir / "-robot.A24"), slurp(fixture("step.A24")));
    // An option before the names of play.
    r = runCli("play --baud 2400 --port " + (dir / "nodevice").string() + " " + fixture("step.KLV"));
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("cannot open port"), std::string::npos) << r.out;
}

// Standard output and standard error apart.
struct Split {
    int code;
    std::string out, err;
};

Split runCliSplit(const std::string& args, const fs::path& errFile)
{
    const Result r = kalvor::test::runShell(std::string(KALVOR_CLI) + " " + args + " 2>'" + errFile.string() + "'");
    return {r.code, r.out, slurp(errFile)};
}

TEST_F(Cli, EverySubcommandFollowsTheCommandLineConventions)
{
    const fs::path err = dir / "stderr";
    for (const std::string sub : {"export", "play", "simulate", "ports", "plot", "sound"}) {
        // --help: that subcommand's usage on standard output, nothing else.
        Split r = runCliSplit(sub + " --help", err);
        EXPECT_EQ(r.code, 0) << sub << r.err;
        EXPECT_EQ(r.out.rfind("Usage:\n  kalvor-cli " + sub + " ", 0), 0u) << r.out;
        EXPECT_EQ(r.out.find("kalvor-cli export", 1), sub == "export" ? r.out.find("kalvor-cli export") : std::string::npos)
            << "another subcommand's usage in " << sub << "'s";
        EXPECT_EQ(r.err, "");
        // An unknown option: exit 2, its name once, the subcommand's usage on standard error.
        r = runCliSplit(sub + " --frobnicate", err);
        EXPECT_EQ(r.code, 2) << sub;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("kalvor-cli: unknown option --frobnicate", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find("frobnicate", r.err.find("frobnicate") + 1), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Usage:\n  kalvor-cli " + sub + " "), std::string::npos) << r.err;
    }
    Split r = runCliSplit("--version", err);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "kalvor-cli 2.0\n");
    // The whole usage lists every subcommand before its closing note.
    r = runCliSplit("--help", err);
    EXPECT_EQ(r.code, 0);
    EXPECT_LT(r.out.find("kalvor-cli plot"), r.out.find("Options may stand anywhere")) << r.out;
    for (const std::string args : {"fly", "--fly", ""}) {
        r = runCliSplit(args, err);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("kalvor-cli simulate"), std::string::npos) << r.err;
    }
}

// A data file of the given rows (In, dT, tT, servos 1..8), cells split by
// TAB, rows joined by `rowEnd`.
std::string dataFile(const std::vector<std::string>& rows, int steps, const std::string& rowEnd = "\r")
{
    std::string block;
    for (std::size_t r = 0; r < 11; ++r) {
        if (r)
            block += rowEnd;
        block += r < rows.size() ? rows[r] : "127" + std::string(static_cast<std::size_t>(steps - 1), '\t');
    }
    return std::to_string(steps) + ",\"" + block + "\",\"\"\r\n";
}

TEST_F(Cli, UnknownInterpolationCodesAreRepairedAsGoingOnLineDoesAndTold)
{
    const std::vector<std::string> rows = {"1\t4\t9\t0", "10\t10\t10\t", "", "100\t110\t120\t130"};
    std::vector<std::string> repaired = rows;
    repaired[0] = "1\t1\t1\t0";
    std::ofstream(dir / "odd.KLV", std::ios::binary) << dataFile(rows, 4);
    std::ofstream(dir / "fixed.KLV", std::ios::binary) << dataFile(repaired, 4);
    const Result odd = runCli("export " + (dir / "odd.KLV").string() + " " + (dir / "odd").string());
    ASSERT_EQ(odd.code, 0) << odd.out;
    EXPECT_NE(odd.out.find("step 2: 4 -> 1, step 3: 9 -> 1"), std::string::npos) << odd.out;
    ASSERT_EQ(runCli("export " + (dir / "fixed.KLV").string() + " " + (dir / "fixed").string()).code, 0);
    EXPECT_EQ(slurp(dir / "odd.A96"), slurp(dir / "fixed.A96"));
    EXPECT_GT(slurp(dir / "odd.A96").size(), 3u * 30);
    // Known codes are left as they are, and nothing is said.
    const Result known = runCli("export " + (dir / "fixed.KLV").string() + " " + (dir / "again").string());
    EXPECT_EQ(known.out.find("->"), std::string::npos) << known.out;
}

// A file the program saved with text it cannot read as a number (a paste
// of "1..2", a block saved with CR LF) still opens, nothing of it lost, and
// the open names the cell exactly as export, plot and play then refuse it:
// what the reader takes is what the commands take, and the user learns of it
// before a command stops.
TEST_F(Cli, TheOpenAndEveryCommandNameTheSameCellThatIsNotANumber)
{
    const struct {
        std::vector<std::string> rows;
        std::string rowEnd;
        std::string says;
        std::size_t cells; // how many cells are not numbers
    } cases[] = {
        {{"1\t0", "10\t", "\t", "32768\t100"}, "\r", "step 1 has a value that is not a number: \"32768\" in row 4 (servo 1)", 1},
        {{"1\t0", "10\t", "\t", "100\t100", "32767.5\t1"}, "\r",
         "step 1 has a value that is not a number: \"32767.5\" in row 5 (servo 2)", 1},
        {{"1\t0", "10\t1..2"}, "\r", "step 2 has a value that is not a number: \"1..2\" in row 2 (dT)", 1},
        {{"1\t0", "10\t", "\t", std::string(400, '1') + "\t1"}, "\r",
         "step 1 has a value that is not a number: \"11111111111111111111...\" (400 characters) in row 4 (servo 1)", 1},
        // Every line after the first starts with the LF.
        {{"1\t0", "10\t"}, "\r\n", "step 1 has a value that is not a number: \"\\n10\" in row 2 (dT)", 10},
        {{"1.2.3\t0", "10\t1.2.3"}, "\r", "step 1 has a value that is not a number: \"1.2.3\" in row 1 (In)", 2},
        {{"1\t0", "10\t10", "1.5E+07\t"}, "\r", "step 1 has a value that is not a number: \"1.5E+07\" in row 3 (tT)", 1},
    };
    const std::string config = std::string(DEMO_CONFIG) + "/Default.CFG";
    const std::string bad = (dir / "bad.KLV").string();
    for (const auto& c : cases) {
        const std::string bytes = dataFile(c.rows, 2, c.rowEnd);
        std::ofstream(bad, std::ios::binary) << bytes;

        kalvor::EditorState s;
        kalvor::test::ScriptedPrompter prompter;
        s.prompter = &prompter;
        kalvor::startHistory(s, true); // nothing unsaved to ask about
        ASSERT_TRUE(kalvor::openDataPathCommand(s, bad)) << c.says;
        EXPECT_EQ(s.view.status.rfind("Data file " + bad + " Opened. Warning: " + c.says, 0), 0) << s.view.status;
        ASSERT_EQ(prompter.boxes.size(), 1u) << c.says;
        EXPECT_EQ(std::count(prompter.boxes[0].text.begin(), prompter.boxes[0].text.end(), '\r'),
                  static_cast<std::ptrdiff_t>(c.cells))
            << prompter.boxes[0].text;
        // Nothing is lost: saved again, the file is what it was.
        ASSERT_TRUE(kalvor::saveSequenceFileTo(s, (dir / "again.KLV").string()));
        EXPECT_EQ(slurp(dir / "again.KLV"), bytes) << c.says;

        // play refuses before it opens the port, with a configuration (whose
        // On Line would have put limits in place of the servo cells) or not.
        for (const std::string& cmd :
             {"export " + bad + " " + (dir / "bad").string(), "plot " + bad + " " + (dir / "bad.svg").string(),
              "play " + bad + " --port " + (dir / "no-such-port").string(),
              "play " + bad + " --config " + config + " --port " + (dir / "no-such-port").string()}) {
            const Result r = runCli(cmd);
            EXPECT_EQ(r.code, 1) << cmd << "\n" << r.out;
            EXPECT_NE(r.out.find(c.says), std::string::npos) << c.says << "\n" << r.out;
        }
    }
    // A sound file opens with the plain status and no box.
    std::ofstream(bad, std::ios::binary) << dataFile({"1\t0", "10\t"}, 2);
    kalvor::EditorState s;
    kalvor::test::ScriptedPrompter prompter;
    s.prompter = &prompter;
    kalvor::startHistory(s, true);
    ASSERT_TRUE(kalvor::openDataPathCommand(s, bad));
    EXPECT_EQ(s.view.status, "Data file " + bad + " Opened.");
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_EQ(runCli("export " + bad + " " + (dir / "good").string()).code, 0);
}

TEST_F(Cli, PlayDrivesTheSimulator)
{
    // The simulator prints its device path, then one line per command.
    const fs::path log = dir / "simulate.log";
    const pid_t sim = ::fork();
    ASSERT_GE(sim, 0);
    if (sim == 0) {
        std::freopen(log.c_str(), "w", stdout);
        ::execl(KALVOR_CLI, KALVOR_CLI, "simulate", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string device;
    for (int i = 0; i < 100 && device.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string text = slurp(log);
        const auto at = text.find("/dev/");
        if (at != std::string::npos)
            device = text.substr(at, text.find_first_of(" \n", at) - at);
    }
    ASSERT_FALSE(device.empty()) << slurp(log);

    const Result r = runCli("play " + fixture("step.KLV") + " --port " + device + " --config " +
                            std::string(DEMO_CONFIG) + "/Default.CFG");
    // The simulator takes the bytes at the line's pace: wait for the last move
    // to arrive before stopping it.
    // The simulator takes the bytes at the line's pace: wait until its log has
    // stopped growing before stopping it.
    std::size_t size = 0;
    for (int quiet = 0, i = 0; quiet < 8 && i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::size_t now = slurp(log).size();
        quiet = now == size ? quiet + 1 : 0;
        size = now;
    }
    ::kill(sim, SIGINT);
    int status = 0;
    ::waitpid(sim, &status, 0);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Done."), std::string::npos);

    // The servo 1 (number 0) lines end with the sequence's last position.
    const std::string text = slurp(log);
    const auto last = text.rfind("servo 0  position");
    ASSERT_NE(last, std::string::npos) << text;
    EXPECT_EQ(text.substr(last, text.find('\n', last) - last), "servo 0  position 104") << text;
    EXPECT_NE(text.find("Stopped after"), std::string::npos);
}
