// The host's serial layer: port mapping, the virtual board, and the real
// termios line against a pseudo-terminal controller.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>
#include <thread>
#include <csignal>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/editor_state.h"
#include "link/host_line.h"
#include "link/line_settings.h"
#include "app/modes.h"
#include "link/posix_serial.h"
#include "link/pty_controller.h"
#include "link/ssc_decoder.h"
#include "app/port_commands.h"
#include "link/virtual_ssc.h"
#include "sequence/numbers.h"
#include "support/robot_setup.h"
#include "support/scripted_prompter.h"

namespace kalvor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Makes a fresh directory under the system temporary directory for a test's ports.ini and other
// files. The directory and everything in it are removed when the object goes out of scope.
class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (fs::temp_directory_path() / "kalvor-link-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in the buffer itself, so it needs the string's
        // writable data.
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
    void write(const std::string& name, const std::string& text) const
    {
        // Binary mode keeps "\r\n" endings exactly as given, so the parser sees them.
        std::ofstream(path + "/" + name, std::ios::binary) << text;
    }
    std::string path;
};

// Seconds on the steady clock as a double. Only differences between two calls are used, so the
// epoch does not matter and wall-clock changes cannot shift them.
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TEST(PortMap, DevicesFromPortsIni)
{
    const std::string ini = "; robot bench\n"
                            "[other]\nComm2=/dev/nope\n"
                            "[Ports]\r\n"
                            "  comm1 = virtual \r\n"
                            "Comm2=/dev/ttyACM0\n"
                            "Comm3=\n"
                            "# Comm4=/dev/ttyUSB9\n";
    // Section and key names match regardless of case and surrounding spaces, and the "\r" is
    // dropped: "  comm1 = virtual \r" under "[Ports]" gives "virtual".
    EXPECT_EQ(portDeviceFromIni(ini, 1), "virtual");
    // The Comm2 entry under [other] does not win; only the ports section counts.
    EXPECT_EQ(portDeviceFromIni(ini, 2), "/dev/ttyACM0");
    EXPECT_EQ(portDeviceFromIni(ini, 3), "/dev/ttyUSB2"); // empty value: the default
    // Lines starting with "#" are skipped, so Comm4 falls back to its default, /dev/ttyUSB
    // followed by the port number minus one.
    EXPECT_EQ(portDeviceFromIni(ini, 4), "/dev/ttyUSB3");
    EXPECT_EQ(portDeviceFromIni("", 1), "/dev/ttyUSB0");
    // Port numbers outside 1 to 4 have no device at all.
    EXPECT_EQ(portDeviceFromIni(ini, 0), "");
    EXPECT_EQ(portDeviceFromIni(ini, 5), "");

    TempDir dir;
    // Without a ports.ini every port gets its default device, and none is virtual.
    EXPECT_EQ(portDevice(dir.path, 2), "/dev/ttyUSB1"); // no file
    EXPECT_FALSE(anyPortVirtual(dir.path));
    dir.write("ports.ini", ini);
    EXPECT_EQ(portDevice(dir.path, 1), "virtual");
    EXPECT_TRUE(anyPortVirtual(dir.path));
}

TEST(LineSettingsText, ParsesWhatAPortCanTake)
{
    const auto ls = parseLineSettings("4800,N,8,1");
    ASSERT_TRUE(ls);
    EXPECT_EQ(ls->baud, 4800);
    EXPECT_TRUE(parseLineSettings("9600,n,8,1"));
    EXPECT_TRUE(parseLineSettings("31250,E,7,2"));
    // Each is refused: a zero or negative rate, missing fields, nine data bits, an unknown parity
    // letter, a non-numeric rate, an empty text.
    for (const char* bad : {"0,N,8,1", "-9600,N,8,1", "9600", "9600,N,9,1", "9600,X,8,1", "abc,N,8,1", ""})
        EXPECT_FALSE(parseLineSettings(bad)) << bad;
}

TEST(Decoder, ReadsCommandsAndResynchronises)
{
    struct Case {
        std::string bytes;
        std::vector<std::pair<int, int>> commands;
    };
    // 0xFF starts a command, the next byte is the servo and the one after it the position. The
    // position is taken as is even when it is 0xFF. Bytes before a sync are dropped, and a
    // repeated sync starts the command over.
    const std::vector<Case> cases = {
        {"\xff\x00\x7f\xff\x07\xff"s, {{0, 127}, {7, 255}}}, // 255 as a position
        {"\x10\x20\xff\x02\x05"s, {{2, 5}}},                 // noise before the sync
        {"\xff\xff\xff\x03\x09"s, {{3, 9}}},                 // repeated sync bytes
        {"\xff\x01"s, {}},                                   // incomplete
    };
    for (const auto& c : cases) {
        // A fresh decoder for each case keeps a half-read command from one case out of the next.
        SscDecoder d;
        std::vector<std::pair<int, int>> got;
        for (unsigned char b : c.bytes)
            if (auto cmd = d.feed(b))
                got.emplace_back(cmd->servo, cmd->position);
        EXPECT_EQ(got, c.commands);
    }
}

TEST(VirtualBoard, TakesCommandsAtTheLinesPaceAndHoldsPositions)
{
    TempDir dir;
    // Comm2 is mapped to the in-process virtual board; here the section name is lower case.
    dir.write("ports.ini", "[ports]\nComm2=virtual\n");
    HostLine line(dir.path);
    auto board = line.virtualController();
    // The board reports itself in use only while the line is open on it.
    EXPECT_FALSE(board->state().inUse);
    ASSERT_TRUE(line.open(2, "9600,N,8,1", 1024));
    EXPECT_EQ(line.openDevice(), "virtual");
    EXPECT_TRUE(board->state().inUse);

    std::string stream;
    // 32 commands of 3 bytes make 96 bytes. At 9600 baud and ten bits a byte the line carries 960
    // bytes a second, so the stream needs at least 0.1 s.
    for (int i = 0; i < 32; ++i)
        stream += encodeSscCommand(i % 8, 100 + i);
    const double t0 = now();
    ASSERT_TRUE(line.write(stream));
    // What the line has not carried is still queued: at 960 bytes a second it
    // cannot have taken more than the time since the write allows (and one
    // byte under way), however long the machine held this thread.
    const int waiting = line.bytesWaiting();
    const double carried = (now() - t0) * 960 + 1;
    EXPECT_GE(waiting, 96 - carried);
    EXPECT_LE(waiting, 96);
    // After drain the queue is empty and the elapsed time covers the whole stream, as the checks
    // below require.
    ASSERT_TRUE(line.drain());
    // 96 bytes at 960 bytes a second cannot be through sooner.
    EXPECT_GE(now() - t0, 0.095);
    EXPECT_EQ(line.bytesWaiting(), 0);
    const auto st = board->state();
    EXPECT_EQ(st.commands, 32u);
    // The last command to each servo wins: i from 24 to 31 sends servo i % 8 to position 100 + i,
    // giving 124 to 131.
    EXPECT_EQ(st.positions, (std::array<int, 8>{124, 125, 126, 127, 128, 129, 130, 131}));

    line.close();
    EXPECT_FALSE(board->state().inUse);
    EXPECT_EQ(board->state().positions[0], 124); // the servos hold
}

// The real serial layer, opened through ports.ini on a pseudo-terminal.
class PtyLine : public ::testing::Test {
protected:
    PtyController controller;
    TempDir dir;
    ScriptedPrompter prompter;
    SteadyClock clock;
    EditorState s;
    // Declared last, so it is destroyed first, before the directory and the controller it uses.
    std::unique_ptr<HostLine> line;

    // Starts the pseudo-terminal controller and points Comm1 at its device and Comm2 at the
    // virtual board. It then wires the editor state to the line, the clock, the prompter and the
    // directory holding ports.ini.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(controller.start(&error)) << error;
        dir.write("ports.ini", "[ports]\nComm1=" + controller.devicePath() + "\nComm2=virtual\n");
        line = makeHostLine(dir.path);
        s.line = line.get();
        s.clock = &clock;
        s.prompter = &prompter;
        s.configDir = dir.path;
    }
};

TEST_F(PtyLine, CommandsArriveAsWritten)
{
    s.robot.commPort = 1;
    openConfiguredPort(s);
    ASSERT_TRUE(line->isOpen()) << (prompter.texts().empty() ? "" : prompter.texts()[0]);
    EXPECT_EQ(line->openDevice(), controller.devicePath());
    EXPECT_TRUE(s.view.commPortActions[1].checked);

    ASSERT_TRUE(sendServoCommand(s, 0, 10));
    ASSERT_TRUE(sendServoCommand(s, 7, 255));
    std::string stream;
    // 1000 commands make 3000 bytes, well over the 1024-byte buffer. Positions i % 256 include
    // every byte value, 0x0A among them, so the line has to carry them unaltered.
    for (int i = 0; i < 1000; ++i) // over a full piece, newlines and all
        stream += encodeSscCommand(i % 8, i % 256);
    ASSERT_TRUE(sendBytes(s, stream));
    ASSERT_TRUE(line->drain());
    ASSERT_TRUE(controller.waitForCommands(1002, 5));
    const auto got = controller.received();
    ASSERT_EQ(got.size(), 1002u);
    EXPECT_EQ(got[0].servo, 0);
    EXPECT_EQ(got[0].position, 10);
    EXPECT_EQ(got[1].servo, 7);
    EXPECT_EQ(got[1].position, 255);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(got[static_cast<std::size_t>(i) + 2].servo, i % 8);
        EXPECT_EQ(got[static_cast<std::size_t>(i) + 2].position, i % 256);
    }
    // 1002 commands of three bytes each give 3006 bytes.
    EXPECT_EQ(controller.byteCount(), 3006u);
}

TEST_F(PtyLine, AnyRateAndSpeedChangesInPlace)
{
    // The first setSettings runs on a closed line and only applies to the opening that follows.
    // Later ones change the open port without reopening it.
    for (const char* settings : {"2400,N,8,1", "4800,N,8,1", "31250,N,8,1", "9600,N,8,1"}) {
        ASSERT_TRUE(line->setSettings(settings)) << settings;
        if (!line->isOpen()) {
            ASSERT_TRUE(line->open(1, settings, 1024));
        }
        EXPECT_EQ(line->currentSettings(), settings);
        ASSERT_TRUE(line->write(encodeSscCommand(1, 42)));
    }
    EXPECT_FALSE(line->setSettings("0,N,8,1"));
    // One command sent under each setting must reach the controller.
    EXPECT_TRUE(controller.waitForCommands(4, 5));
}

TEST_F(PtyLine, OneControllerOneProgram)
{
    ASSERT_TRUE(line->open(1, "9600,N,8,1", 1024));
    // A second serial line on the same device stands in for another program.
    PosixSerialLine other(controller.devicePath());
    std::string error;
    EXPECT_FALSE(other.open(1, "9600,N,8,1", 1024, &error));
    // The refusal names the device as in use; once the first line closes, the other can open it.
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
    line->close();
    EXPECT_TRUE(other.open(1, "9600,N,8,1", 1024, &error)) << error;
}

TEST_F(PtyLine, AMissingDeviceIsAPortProblem)
{
    // Overwrites the fixture's ports.ini so that Comm3 points at a path that does not exist.
    dir.write("ports.ini", "[ports]\nComm3=" + dir.path + "/no-such-tty\n");
    choosePort(s, 3);
    EXPECT_FALSE(line->isOpen());
    const std::string reason = dir.path + "/no-such-tty: No such file or directory";
    EXPECT_EQ(prompter.texts(),
              std::vector<std::string>{"Error opening com port 3 . Please try onother one.\n" + reason});
    // The box puts the reason on a second line; the status line puts it after a colon.
    EXPECT_EQ(s.view.status, "Error opening com port 3: " + reason);
    // A regular file is not a terminal, so opening it as a serial line fails.
    PosixSerialLine notATty(dir.path + "/ports.ini");
    EXPECT_FALSE(notATty.open(1, "9600,N,8,1", 1024));
}

TEST(PortErrors, SayTheDeviceTheReasonAndHowToGetAccess)
{
    TempDir dir;
    dir.write("tty", "");
    const std::string path = dir.path + "/tty";
    const std::string denied = openFailureText(path, EACCES);
    // rfind(prefix, 0) == 0 checks that the text starts with the prefix. Permission problems add a
    // hint naming a group to join.
    EXPECT_EQ(denied.rfind(path + ": Permission denied (add your user to the group \"", 0), 0u) << denied;
    EXPECT_NE(denied.find("then log in again"), std::string::npos) << denied;
    EXPECT_EQ(openFailureText(path, EBUSY).rfind(path + ": locked for exclusive use", 0), 0u);
    // A missing device gets only the system's error text after the path.
    EXPECT_EQ(openFailureText(path, ENOENT), path + ": No such file or directory");
}

// A program that set the exclusive-use flag and was killed leaves it set as
// long as the tty stays open elsewhere (here: the controller's end). The next
// user is told that it is locked and that its locker may be gone.
TEST(PortErrors, AnExclusiveLockLeftByAKilledProgramIsExplained)
{
    PtyController board;
    ASSERT_TRUE(board.start());
    const std::string device = board.devicePath();
    // Lets any user open the pseudo-terminal, so the unprivileged child below is held back only by
    // the exclusive flag.
    ASSERT_EQ(::chmod(device.c_str(), 0666), 0);
    const pid_t locker = ::fork();
    // The child opens the device, sets the exclusive-use flag and waits until it is killed.
    if (locker == 0) {
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
        ::ioctl(fd, TIOCEXCL);
        for (;;)
            ::pause();
    }
    int exclusive = 0;
    // Polls every 10 ms, for up to 5 s, until TIOCGEXCL reports the child's flag as set.
    for (int i = 0; i < 500 && !exclusive; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK); // root passes the flag
        if (fd >= 0) {
            ::ioctl(fd, TIOCGEXCL, &exclusive);
            ::close(fd);
        }
    }
    ASSERT_EQ(exclusive, 1);
    ::kill(locker, SIGKILL);
    ::waitpid(locker, nullptr, 0);

    // An ordinary user opens it (root is not held back by the flag).
    int pipeFds[2];
    // A pipe carries the child's error text back to the parent.
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t user = ::fork();
    if (user == 0) {
        // When running as root, the child switches to user and group 65534 so that the flag
        // applies; if it cannot, it exits with 2.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        PosixSerialLine line(device);
        std::string error;
        // The child exits 0 when the open failed, which is the expected outcome, and 1 when it
        // succeeded.
        const bool opened = line.open(1, "9600,N,8,1", 1024, &error);
        (void)!::write(pipeFds[1], error.data(), error.size());
        ::_exit(opened ? 1 : 0);
    }
    ::close(pipeFds[1]);
    // The parent has closed its copy of the write end, so the read loop ends once the child exits
    // and its copy closes.
    std::string error;
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        error.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(user, &status, 0);
    // Any status but 0 means the open was not refused or the child could not drop root.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << error;
    EXPECT_EQ(error.rfind(device + ": locked for exclusive use", 0), 0u) << error;
    EXPECT_NE(error.find("ended without releasing it"), std::string::npos) << error;
    EXPECT_NE(error.find("unplugging the adapter"), std::string::npos) << error;
}

TEST_F(PtyLine, ADeviceThatGoesAwayIsGivenUp)
{
    s.robot.commPort = 1;
    openConfiguredPort(s);
    ASSERT_TRUE(line->isOpen());
    s.lineMode = LineMode::OnLine;
    ASSERT_TRUE(sendServoCommand(s, 0, 1));
    controller.stop(); // the adapter is pulled
    EXPECT_FALSE(sendServoCommand(s, 0, 2));
    // The failed send closes the line, shows the lost-port text and leaves On Line mode.
    EXPECT_FALSE(line->isOpen());
    EXPECT_EQ(s.view.status, kPortLostText);
    EXPECT_FALSE(s.onLine());
}

TEST_F(PtyLine, TheAppGoesOnLineAgainstTheVirtualBoard)
{
    // Limits of 20 to 235 and homes of 127 keep the targets 104 to 111 inside the limits, so
    // nothing is clamped.
    test::setLimits(s.robot, 20, 235);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        s.robot.atRow(r).home = 127;
        s.robot.atRow(r).velocity[3] = 15;
        s.grid.setCell(r, 1, formatInt(100 + r));
    }
    s.robot.commPort = 2;
    // Comm2 is the virtual board in the fixture's ports.ini.
    openConfiguredPort(s);
    goOnLine(s);
    ASSERT_TRUE(s.onLine());
    // drain waits for the paced bytes to reach the board before its positions are read.
    ASSERT_TRUE(line->drain());
    const auto st = line->virtualController()->state();
    // Column 1 holds 100 + r on each servo row, so the board ends at 104 to 111.
    EXPECT_EQ(st.positions, (std::array<int, 8>{104, 105, 106, 107, 108, 109, 110, 111}));
}

} // namespace
} // namespace kalvor::test
