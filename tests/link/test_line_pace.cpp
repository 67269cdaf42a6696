// The real serial layer against a pseudo-terminal read at a real line's pace:
// sends stay within 40 ms of what the line has carried, a slow but moving
// line is never given up, ports.ini is read safely, and the settle wait.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/editor_state.h"
#include "link/host_line.h"
#include "link/line_pacer.h"
#include "app/live_moves.h"
#include "link/posix_serial.h"
#include "link/pty_controller.h"
#include "app/port_commands.h"
#include "sequence/numbers.h"
#include "support/recording_clock.h"
#include "support/scripted_prompter.h"

namespace kalvor::test {
namespace {

namespace fs = std::filesystem;

double now()
{
    return SteadyClock().seconds();
}

class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (fs::temp_directory_path() / "kalvor-pace-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
    void write(const std::string& name, const std::string& text) const
    {
        std::ofstream(path + "/" + name, std::ios::binary) << text;
    }
    std::string path;
};

// Notes each write with the pacer's time for it and how many bytes had been
// handed over by then, and what the driver last said was still to cross.
class RecordingLine : public SerialLine {
public:
    RecordingLine(SerialLine& inner, const RecordingClock& clock, const LinePacer& pacer)
        : inner_(inner), clock_(clock), pacer_(pacer)
    {}
    bool open(int port, const std::string& settings, int size, std::string* error) override
    {
        return inner_.open(port, settings, size, error);
    }
    void close() override { inner_.close(); }
    bool isOpen() const override { return inner_.isOpen(); }
    bool setSettings(const std::string& settings) override { return inner_.setSettings(settings); }
    int bytesWaiting() override { return lastWaiting = inner_.bytesWaiting(); }
    bool drain() override { return inner_.drain(); }
    bool write(std::string_view bytes) override
    {
        // The pacer still counts this piece as queued.
        heldBack = std::max(heldBack, pacer_.queued() - bytes.size());
        const double at = clock_.last;
        const bool ok = inner_.write(bytes);
        writes.push_back({at, total, total + bytes.size()});
        total += bytes.size();
        largest = std::max(largest, bytes.size());
        return ok;
    }
    struct Write {
        double time;        // the pacer's clock reading for it
        std::size_t before; // bytes handed over before this write
        std::size_t total;  // and up to and including it
    };
    std::vector<Write> writes;
    std::size_t total = 0;
    std::size_t largest = 0;
    std::size_t heldBack = 0; // most bytes the pacer kept back at a write
    int lastWaiting = -1;     // the driver's last report

private:
    SerialLine& inner_;
    const RecordingClock& clock_;
    const LinePacer& pacer_;
};

struct Pace {
    int baud;
};

class PacedLine : public ::testing::TestWithParam<Pace> {
protected:
    PtyController board;
    TempDir dir;
    std::unique_ptr<HostLine> host;
    std::unique_ptr<RecordingLine> line;
    RecordingClock clock;
    ScriptedPrompter prompter;
    EditorState s;

    void SetUp() override
    {
        board.setLineRate(GetParam().baud);
        std::string error;
        ASSERT_TRUE(board.start(&error)) << error;
        dir.write("ports.ini", "[ports]\nComm1=" + board.devicePath() + "\n");
        host = makeHostLine(dir.path);
        line = std::make_unique<RecordingLine>(*host, clock, s.pacer);
        s.line = line.get();
        s.clock = &clock;
        s.prompter = &prompter;
        s.robot.baudRate = static_cast<std::int16_t>(GetParam().baud);
        s.robot.commPort = 1;
        openConfiguredPort(s);
        ASSERT_TRUE(host->isOpen());
    }

    double byteTime() const { return 10.0 / GetParam().baud; }

    // The largest lead, in seconds, of what was handed over at any write
    // over what the reader had taken by then. The reader is a thread the
    // machine may hold up, so this is shown, not checked.
    double leadOverReader() const
    {
        const auto got = board.received();
        double worst = 0;
        for (const auto& w : line->writes) {
            std::size_t taken = 0;
            while (taken < got.size() && got[taken].time <= w.time)
                ++taken;
            worst = std::max(worst, (static_cast<double>(w.total) - 3.0 * static_cast<double>(taken)) * byteTime());
        }
        return worst;
    }

    // The largest lead, in seconds, of what was handed over at any write
    // over a line that has carried bytes without a pause since the first
    // write, by the pacer's own clock readings: what the program allows,
    // however late the machine ran any thread. A line that paused carried
    // less than that, and the driver's queue holds the pacer back further.
    double leadOverLine() const
    {
        double worst = 0;
        const double start = line->writes.front().time;
        for (const auto& w : line->writes)
            worst = std::max(worst, static_cast<double>(w.total) * byteTime() - (w.time - start));
        return worst;
    }

    // The earliest moment, on the pacer's clock, at which the line can have
    // carried every byte: each write's bytes and all after them need their
    // time on the wire from the moment they were handed over.
    double lineCanHaveCarriedAll() const
    {
        double at = 0;
        for (const auto& w : line->writes)
            at = std::max(at, w.time + static_cast<double>(line->total - w.before) * byteTime());
        return at;
    }

    void reportAndCheckLead(const char* what)
    {
        const double lead = leadOverLine();
        std::printf("[ lead ] %s at %d baud: at most %.1f ms ahead of the line, %.1f ms ahead of the reader; "
                    "largest write %zu bytes\n",
                    what, GetParam().baud, lead * 1e3, leadOverReader() * 1e3, line->largest);
        EXPECT_LE(lead, 0.040 + 3 * byteTime());
        EXPECT_LE(static_cast<double>(line->largest) * byteTime(), 0.040);
    }
};

TEST_P(PacedLine, PlaybackStreamRunsAtMostFortyMillisecondsAheadAndBackToBack)
{
    std::string stream;
    const int commands = GetParam().baud / 30; // one second of line
    for (int i = 0; i < commands; ++i)
        stream += encodeSscCommand(i % 8, (i * 7) % 256);
    const double t0 = now();
    ASSERT_TRUE(sendBytes(s, stream));
    ASSERT_TRUE(waitForLine(s));
    const double returned = clock.last; // the reading that let it return
    ASSERT_TRUE(board.waitForCommands(static_cast<std::size_t>(commands), 2));
    const auto got = board.received();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(commands));
    for (int i = 0; i < commands; ++i)
        ASSERT_EQ(got[static_cast<std::size_t>(i)].position, (i * 7) % 256);

    reportAndCheckLead("playback");
    // The line ran back to back: the commands follow each other at its pace
    // (a gap longer than the lead means the machine held a thread up).
    double gap = 0;
    for (std::size_t i = 1; i < got.size(); ++i)
        gap = std::max(gap, got[i].time - got[i - 1].time);
    std::printf("[ wire ] %d commands in %.3f s (line: %.3f s), largest gap %.1f ms\n", commands, got.back().time - t0,
                commands * 3 * byteTime(), gap * 1e3);
    // "Done." comes when the last command has crossed the line: not before
    // the line can have carried every byte, and not while the driver still
    // held one.
    EXPECT_GE(returned, lineCanHaveCarriedAll() - 1e-6);
    EXPECT_EQ(line->lastWaiting, 0);
}

TEST_P(PacedLine, AColumnMoveThatOutrunsTheLineStaysWithinFortyMilliseconds)
{
    EditorGrid& g = s.grid;
    g.setColumnCount(4);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        s.robot.atRow(r).velocity[3] = 20;
        g.setCell(r, 1, "100");
        g.setCell(r, 2, r < 6 ? "160" : "100");
    }
    s.lineMode = LineMode::OnLine;
    ASSERT_TRUE(moveServosBetweenColumns(s, 1, 2)); // 2 x 60 commands in 0.11 s
    ASSERT_TRUE(waitForLine(s));
    // Under a real clock a pass may skip a unit, and a machine that gives the
    // move little time skips many: how far the move outran the line is shown,
    // and the lead is checked however far that was.
    std::printf("[ move ] %zu commands, at most %zu bytes held back\n", line->total / 3, line->heldBack);
    // Every command handed over arrives.
    ASSERT_TRUE(board.waitForCommands(line->total / 3, 2));
    EXPECT_EQ(board.positions(), (std::array<int, 8>{160, 160, 100, 100, 100, 100, 100, 100}));
    reportAndCheckLead("column move");
}

INSTANTIATE_TEST_SUITE_P(Rates, PacedLine, ::testing::Values(Pace{2400}, Pace{9600}),
                         [](const auto& info) { return std::to_string(info.param.baud); });

// A pseudo-terminal whose buffer is full and whose reader then takes
// baud / 10 bytes a second: a write into it must go through, however long
// the pty takes to report room.
class FullPty : public ::testing::TestWithParam<Pace> {
protected:
    int master = -1, slave = -1;
    std::string path;
    std::atomic<bool> reading{false}, stop{false};
    std::thread reader;

    void SetUp() override
    {
        termios raw{};
        ::cfmakeraw(&raw);
        ASSERT_EQ(::openpty(&master, &slave, nullptr, &raw, nullptr), 0);
        path = ::ttyname(slave);
        reader = std::thread([this] {
            const double byteTime = 10.0 / GetParam().baud;
            double due = 0;
            while (!stop) {
                if (!reading || now() < due) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    continue;
                }
                unsigned char b;
                if (::read(master, &b, 1) == 1)
                    due = std::max(due, now()) + byteTime;
            }
        });
    }
    void TearDown() override
    {
        stop = true;
        reader.join();
        ::close(master);
        ::close(slave);
    }
    // Fills the pty's buffer through our own descriptor. The kernel moves
    // what is written on to the reading side's buffers in a worker of its
    // own, which a loaded machine runs late, making room after the buffer
    // looked full: it is full once a whole round takes nothing for 0.3 s.
    void fill()
    {
        ::fcntl(slave, F_SETFL, ::fcntl(slave, F_GETFL) | O_NONBLOCK);
        const std::string block(256, '\x7f');
        for (bool took = true; took;) {
            took = false;
            for (double last = now(); now() - last < 0.3;) {
                if (::write(slave, block.data(), block.size()) > 0) {
                    last = now();
                    took = true;
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
        }
    }
};

TEST_P(FullPty, ASlowButMovingLineIsNeverGivenUp)
{
    PosixSerialLine line(path);
    ASSERT_TRUE(line.open(1, std::to_string(GetParam().baud) + ",N,8,1", 1024));
    fill();
    reading = true;
    // The pty does not report room through poll for seconds while its reader
    // takes one byte at a time; the write must keep offering its bytes.
    const std::string bytes(static_cast<std::size_t>(GetParam().baud / 10 * 1.5), '\x01');
    const double t0 = now();
    EXPECT_TRUE(line.write(bytes));
    EXPECT_TRUE(line.drain());
    // A guard against a write that hangs: it takes about 10 ms here, the
    // room the reader makes as it goes being enough.
    EXPECT_LT(now() - t0, 4.0);
}

TEST_P(FullPty, ALineThatTakesNothingForTwoSecondsIsGivenUp)
{
    PosixSerialLine line(path);
    ASSERT_TRUE(line.open(1, std::to_string(GetParam().baud) + ",N,8,1", 1024));
    fill();
    const double t0 = now();
    EXPECT_FALSE(line.write(std::string(30, '\x01')));
    // Never before the line has taken nothing for two seconds; the upper
    // bound only says it does not wait on much longer.
    const double waited = now() - t0;
    EXPECT_GE(waited, 2.0);
    EXPECT_LT(waited, 3.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, FullPty, ::testing::Values(Pace{2400}, Pace{9600}),
                         [](const auto& info) { return std::to_string(info.param.baud); });

TEST(PacedBoard, StampsEachCommandWhenItsLastByteHasCrossedTheLine)
{
    PtyController board;
    board.setLineRate(9600);
    ASSERT_TRUE(board.start());
    PosixSerialLine line(board.devicePath());
    ASSERT_TRUE(line.open(1, "9600,N,8,1", 1024));
    std::string burst;
    for (int i = 0; i < 32; ++i)
        burst += encodeSscCommand(i % 8, i);
    const double t0 = now();
    ASSERT_TRUE(line.write(burst)); // all at once: the board takes them at 960 bytes a second
    ASSERT_TRUE(board.waitForCommands(32, 2));
    const auto got = board.received();
    EXPECT_GE(got[0].time - t0, 3 / 960.0);
    for (std::size_t i = 1; i < got.size(); ++i)
        EXPECT_NEAR(got[i].time - got[0].time, static_cast<double>(i) * 3 / 960.0, 1e-6) << i;
}

TEST(PortsIni, AnythingButASmallRegularFileIsRefusedAtOnceWithAReason)
{
    TempDir dir;
    const std::string ini = dir.path + "/ports.ini";
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); }, "not a regular file"},
        {"endless device", [&] { fs::create_symlink("/dev/zero", ini); }, "not a regular file"},
        {"folder", [&] { fs::create_directory(ini); }, "not a regular file"},
        {"huge", [&] { fs::resize_file((std::ofstream(ini), ini), 1 << 20); }, "larger than 64 KB"},
    };
    for (const auto& c : cases) {
        fs::remove_all(ini);
        c.make();
        HostLine line(dir.path);
        std::string error;
        const double t0 = now();
        EXPECT_FALSE(line.open(1, "9600,N,8,1", 1024, &error)) << c.name;
        EXPECT_FALSE(anyPortVirtual(dir.path)) << c.name;
        EXPECT_LT(now() - t0, 0.5) << c.name;
        EXPECT_NE(error.find(ini), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    }
}

TEST(PortsIni, SettleWaitsBeforeTheFirstByte)
{
    EXPECT_EQ(portSettleMsFromIni("[settle]\nComm1=2000\nComm2=x\nComm3=-5\n", 1), 2000);
    EXPECT_EQ(portSettleMsFromIni("[settle]\nComm1=2000\n", 2), 0);
    EXPECT_EQ(portSettleMsFromIni("[settle]\nComm2=x\n", 2), 0);
    EXPECT_EQ(portSettleMsFromIni("[ports]\nComm1=300\n", 1), 0);
    EXPECT_EQ(portDeviceFromIni("[ports]\nComm1=virtual   ; the built-in board\n", 1), "virtual");

    PtyController board;
    ASSERT_TRUE(board.start());
    TempDir dir;
    dir.write("ports.ini", "[ports]\nComm1=" + board.devicePath() + "\n[settle]\nComm1=300\n");
    HostLine line(dir.path);
    ASSERT_TRUE(line.open(1, "9600,N,8,1", 1024));
    const double opened = now();
    ASSERT_TRUE(line.write(encodeSscCommand(0, 10)));
    const double first = now();
    ASSERT_TRUE(line.write(encodeSscCommand(1, 20)));
    const double second = now();
    ASSERT_TRUE(board.waitForCommands(2, 2));
    const auto got = board.received();
    EXPECT_GE(got[0].time - opened, 0.3);
    EXPECT_GE(first - opened, 0.3);
    EXPECT_LT(second - first, 0.3); // no second wait
}

} // namespace
} // namespace kalvor::test
