// kalvor-cli board-send, board-image and ports --probe against a scripted
// board on a pseudo-terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/scripted_board.h"
#include "support/shell_run.h"

using namespace kalvor;
namespace fs = std::filesystem;

namespace {

// The demo sequence path is built at compile time from DEMO_DIR.
const std::string kWave = DEMO_DIR "/sequences/wave.KLV";

test::ShellResult cli(const std::string& args)
{
    // stderr is merged into stdout, so a message is found whichever stream the CLI writes it to.
    return test::runShell(std::string(KALVOR_CLI) + " " + args + " 2>&1");
}

fs::path scratch(const char* name)
{
    // A fresh, empty folder per name, with leftovers from an earlier run removed first.
    const fs::path dir = fs::temp_directory_path() / (std::string("kalvor-board-cli-") + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(BoardCli, SendsTheShowWithItsOptionsAndTheProbeSeesIt)
{
    test::PtyBoard pty;
    ASSERT_FALSE(pty.devicePath().empty());
    const auto sent = cli("board-send " + kWave + " --port " + pty.devicePath() +
                          " --settle 0 --autostart --loop forever --pause 250 --end home");
    ASSERT_EQ(sent.code, 0) << sent.out;
    // wave.KLV has 6 steps, which make 86 bytes of image.
    EXPECT_NE(sent.out.find("Sent 6 steps (86 bytes) to " + pty.devicePath() + "; read back and confirmed."),
              std::string::npos)
        << sent.out;
    {
        // The PtyBoard serves the line on its own, so stored is read under the board's lock.
        std::lock_guard<std::mutex> hold(pty.board.lock);
        const auto& b = pty.board.stored;
        ASSERT_EQ(b.size(), 86u);
        // These bytes follow from --autostart, --end home, --loop forever and --pause 250.
        EXPECT_EQ(b[5], 3);                     // autostart, home at the end
        EXPECT_EQ(b[8] | b[9] << 8, 0);         // for ever
        EXPECT_EQ(b[10] | b[11] << 8, 250);     // ms between rounds
    }
    // The probe finds it through a device folder of our own.
    const fs::path dev = scratch("dev");
    // A link named like a USB serial device, in a folder passed as --dev-root, so the port scan
    // finds this pseudo-terminal. --config-dir points at the same scratch folder.
    fs::create_symlink(pty.devicePath(), dev / "ttyUSB0");
    const auto probed = cli("ports --probe --settle 0 --dev-root " + dev.string() + " --config-dir " + dev.string());
    EXPECT_EQ(probed.code, 0) << probed.out;
    EXPECT_NE(probed.out.find("Kalvor firmware 2.1, 9600 baud, a show of 6 steps stored"), std::string::npos)
        << probed.out;
}

TEST(BoardCli, RefusalsAndUsage)
{
    test::PtyBoard pty;
    // Failures of the board give exit code 1; bad usage gives 2.
    pty.board.silent = true; // a board without our firmware
    const fs::path dir = scratch("refusals");
    // A two-byte record at 0x2000 lies in the show area, so board-image must refuse this firmware.
    std::ofstream(dir / "long.hex") << ":02200000AAAA8A\n:00000001FF\n";
    struct Case {
        std::string args;
        int code;
        std::string says;
    };
    const Case cases[] = {
        {"board-send " + kWave + " --port " + pty.devicePath() + " --settle 0", 1,
         "no answer from Kalvor firmware that keeps shows; nothing was changed"},
        {"board-send " + kWave, 2, "board-send needs SEQ.KLV and --port DEVICE"},
        {"board-send " + kWave + " --port x --loop 0", 2, "--loop takes a number of rounds or forever"},
        {"board-image " + kWave + " " + (dir / "out.hex").string() + " --end sideways", 2, "--end takes hold or home"},
        {"board-image " + kWave + " " + (dir / "out.hex").string() + " --firmware " + (dir / "long.hex").string(), 1,
         "the firmware reaches past 0x2000"},
    };
    for (const Case& c : cases) {
        const auto r = cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    }
    // Neither board-image case may leave an output file behind.
    EXPECT_FALSE(fs::exists(dir / "out.hex"));
}

TEST(BoardCli, ImageHoldsFirmwareThenShow)
{
    const fs::path dir = scratch("image");
    std::ofstream(dir / "fw.hex") << ":100000000C9434000C943E000C943E000C943E0082\n:00000001FF\n";
    const auto r = cli("board-image " + kWave + " " + (dir / "show.hex").string() + " --firmware " +
                       (dir / "fw.hex").string() + " --autostart");
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string hex = readFile(dir / "show.hex");
    // rfind at position 0 tests that the output begins with the firmware record.
    EXPECT_EQ(hex.rfind(":100000000C9434000C943E000C943E000C943E0082\n", 0), 0u);
    EXPECT_NE(hex.find("\n:10200000"), std::string::npos); // the show at 0x2000
    // The firmware's own end record is not kept ahead of the show; a single one closes the file.
    EXPECT_EQ(hex.substr(hex.size() - 12), ":00000001FF\n");
}
