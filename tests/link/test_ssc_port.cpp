// Opening the port, the port and speed menus, and paced sending.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/modes.h"
#include "app/port_commands.h"
#include "link_fixture.h"

namespace kalvor::test {
namespace {

class PortTest : public LinkTest {};

// Test payload of n bytes. Since 7 and 256 share no factor, every run of 256 bytes holds each byte
// value exactly once.
std::string bytes(std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += static_cast<char>(i * 7 % 256);
    return out;
}

TEST_F(PortTest, OutputDataKeepsWithinFortyMillisecondsOfTheLine)
{
    struct Case {
        int baud;
        std::size_t size;
    };
    // Long sends at both rates, one just under the 1024-byte buffer, one shorter than a command,
    // and an empty one.
    for (const Case& c : std::vector<Case>{{2400, 2500}, {9600, 2500}, {9600, 1023}, {2400, 2}, {9600, 0}}) {
        line.open(1, std::to_string(c.baud) + ",N,8,1", 1024, nullptr);
        s.robot.baudRate = static_cast<std::int16_t>(c.baud);
        // Resetting the pacer and the log makes each case start from an idle line with no earlier
        // writes.
        s.pacer.reset();
        line.clearLog();
        // Ten bits per byte (start, eight data, stop): 2400 baud carries 240 bytes a second and
        // 9600 carries 960.
        const double rate = c.baud / 10.0;
        const std::string data = bytes(c.size);
        const double t0 = clock.now;
        ASSERT_TRUE(sendBytes(s, data)) << c.size;
        EXPECT_EQ(line.sent, data);
        if (data.empty()) {
            EXPECT_TRUE(line.writes.empty());
            continue;
        }
        // Never more than 40 ms of bytes ahead of what the line has carried
        // since the send began, in writes of whole commands.
        std::size_t written = 0;
        for (const auto& w : line.writes) {
            written += w.bytes.size();
            // A write may run at most 40 ms of bytes plus one 3-byte command ahead of what the
            // line has carried. At 9600 baud that is 0.04 * 960 + 3 = 41.4 bytes.
            EXPECT_LE(static_cast<double>(written) - (w.time - t0) * rate, 0.04 * rate + 3)
                << c.baud << " " << c.size << " at " << w.time - t0;
            if (&w != &line.writes.back()) {
                // Every write but the last holds whole 3-byte commands.
                EXPECT_EQ(w.bytes.size() % 3, 0u);
            }
        }
        // It returns once the last byte is handed over, about the lead before
        // the line has carried everything.
        const double carried = t0 + static_cast<double>(c.size) / rate;
        // For example, 2500 bytes at 240 bytes a second are carried after about 10.42 s, and
        // sendBytes returns between 45 ms before that and 5 ms after.
        EXPECT_GE(clock.now, carried - 0.04 - 0.005) << c.baud << " " << c.size;
        EXPECT_LE(clock.now, carried + 0.005) << c.baud << " " << c.size;
        // waitForLine then returns once the line has carried everything, within 6 ms.
        ASSERT_TRUE(waitForLine(s));
        EXPECT_GE(clock.now, carried) << c.baud << " " << c.size;
        EXPECT_LE(clock.now, carried + 0.006) << c.baud << " " << c.size;
    }
}

TEST_F(PortTest, OutputDataLetsTheScreenFollow)
{
    line.open(1, "2400,N,8,1", 1024, nullptr);
    s.robot.baudRate = 2400;
    int pumps = 0;
    // Counts how often the send hands control back to the screen.
    s.onWorkProgress = [&] { ++pumps; };
    ASSERT_TRUE(sendBytes(s, bytes(1023 * 2)));
    // 2046 bytes at 240 bytes a second take about 8.5 s. One call at least every 25 ms gives 2 *
    // 1023 / 240 / 0.025, or 341, calls.
    EXPECT_GE(pumps, static_cast<int>(2 * 1023 / 240.0 / 0.025));
    EXPECT_GT(clock.sleeps, 0); // it rested between polls
}

TEST_F(PortTest, ALineThatStopsCarryingIsLostAfterTwoSecondsAndNotBefore)
{
    // The driver's queue stands still (a UART whose adapter hangs).
    line.open(1, "9600,N,8,1", 1024, nullptr);
    forceOnLine();
    // 100 bytes stay queued and never leave.
    line.stuckQueue = 100;
    const double t0 = clock.now;
    EXPECT_FALSE(sendBytes(s, bytes(300)));
    // The send gives up two seconds after the queue stopped falling, and shows the lost-port text.
    EXPECT_NEAR(clock.now - t0, 2.0, 0.01);
    EXPECT_EQ(s.view.status, kPortLostText);

    // A queue that falls by one byte a second is slow but moving.
    line.open(1, "9600,N,8,1", 1024, nullptr);
    // Reopening after the loss and resetting the pacer start the second part from an idle open
    // line.
    s.pacer.reset();
    line.stuckQueue = 100;
    // Falling one byte every second is within the two-second limit, so the queue counts as moving
    // and the send succeeds.
    line.stuckQueueFallsEvery = 1.0;
    EXPECT_TRUE(sendBytes(s, bytes(6)));
    EXPECT_TRUE(line.isOpen());
}

TEST_F(PortTest, CommandBytes)
{
    EXPECT_EQ(encodeSscCommand(3, 255), std::string("\xff\x03\xff", 3));
    EXPECT_EQ(encodeSscCommand(7, 0), std::string("\xff\x07\x00", 3));
    // Positions are clamped to 0..255: -4 becomes 0 and 300 becomes 255.
    EXPECT_EQ(encodeSscCommand(0, -4), std::string("\xff\x00\x00", 3));
    EXPECT_EQ(encodeSscCommand(0, 300), std::string("\xff\x00\xff", 3));
    // The rate with no parity, eight data bits and one stop bit.
    EXPECT_EQ(lineSettings(2400), "2400,N,8,1");
}

TEST_F(PortTest, OpenPortAppliesTheConfiguredRateAndPort)
{
    struct Case {
        int baud;
        bool check2400;
    };
    // Only 2400 checks the 2400 item; any other rate, 4800 included, checks the 9600 item.
    for (const Case& c : std::vector<Case>{{2400, true}, {9600, false}, {4800, false}}) {
        s.robot.baudRate = static_cast<std::int16_t>(c.baud);
        s.robot.commPort = 2;
        s.setStatus("before");
        openConfiguredPort(s);
        EXPECT_TRUE(line.isOpen());
        EXPECT_EQ(line.port, 2);
        EXPECT_EQ(line.settings, std::to_string(c.baud) + ",N,8,1");
        EXPECT_EQ(line.outBufferSize, 1024);
        EXPECT_EQ(s.view.baud2400Action.checked, c.check2400);
        EXPECT_EQ(s.view.baud9600Action.checked, !c.check2400);
        for (int i = 1; i <= 4; ++i)
            EXPECT_EQ(s.view.commPortActions[i].checked, i == 2);
        // A successful opening leaves the status as it was.
        EXPECT_EQ(s.view.status, "before");
    }
    // Each openConfiguredPort reopens the port, even when the same port is already open.
    EXPECT_EQ(line.openCount, 3); // reopened each time
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(PortTest, OpenPortFailureShowsTheBoxAndKeepsTheMode)
{
    forceOnLine();
    s.view.commPortActions[1].checked = true;
    // Opening port 3 now fails with the reason "port unavailable".
    line.unavailablePorts = {3};
    s.robot.commPort = 3;
    openConfiguredPort(s);
    EXPECT_FALSE(line.isOpen());
    for (int i = 1; i <= 4; ++i)
        EXPECT_FALSE(s.view.commPortActions[i].checked);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].title, "Com Port Problem");
    EXPECT_EQ(prompter.boxes[0].text, "Error opening com port 3 . Please try onother one.\nport unavailable");
    EXPECT_EQ(s.view.status, "Error opening com port 3: port unavailable");
    EXPECT_EQ(prompter.boxes[0].icon, MsgIcon::Critical);
    // A failed opening leaves the mode as it was, here On Line.
    EXPECT_TRUE(s.onLine());
}

TEST_F(PortTest, OpenPortLetsRefusedSettingsReachItsCaller)
{
    line.refuseSettings = true;
    s.robot.commPort = 1;
    // Refused settings are not caught: the exception reaches the caller.
    EXPECT_THROW(openConfiguredPort(s), std::runtime_error);
}

TEST_F(PortTest, PortChoiceOpensWithTheLastSettings)
{
    // With no port open, the rate is only stored for the next opening.
    chooseBaudRate(s, 2400); // port closed: taken for the next opening
    line.open(1, "2400,N,8,1", 1024, nullptr);
    line.settingsLog.clear();
    choosePort(s, 2);
    EXPECT_TRUE(line.isOpen());
    EXPECT_EQ(line.port, 2);
    EXPECT_EQ(line.settings, "2400,N,8,1");
    EXPECT_EQ(s.robot.commPort, 2);
    EXPECT_EQ(s.view.status, "Com Port 2 successfully opened.");
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(s.view.commPortActions[i].checked, i == 2);
}

TEST_F(PortTest, FailedPortChoiceFallsBackToOffLine)
{
    line.forceOpen(1);
    goOnLine(s);
    ASSERT_TRUE(s.onLine());
    line.clearLog();
    line.unavailablePorts = {3};
    choosePort(s, 3);
    for (int i = 1; i <= 4; ++i)
        EXPECT_FALSE(s.view.commPortActions[i].checked);
    // The chosen port number is recorded even though opening it failed.
    EXPECT_EQ(s.robot.commPort, 3);
    EXPECT_FALSE(s.onLine());
    EXPECT_TRUE(s.offLine());
    EXPECT_FALSE(s.view.playButton.enabled);
    EXPECT_TRUE(line.sent.empty()); // the old port was closed first: no homing
    ASSERT_EQ(prompter.texts(),
              std::vector<std::string>{"Error opening com port 3 . Please try onother one.\nport unavailable"});
    goOnLine(s);
    // The later attempt to go On Line reports the reason from the failed opening.
    EXPECT_EQ(s.view.status, "Error! Comm port not opened. port unavailable");
    EXPECT_EQ(prompter.boxes[0].icon, MsgIcon::Critical);
}

TEST_F(PortTest, SpeedChoiceChangesTheOpenPortInPlace)
{
    line.open(1, "9600,N,8,1", 1024, nullptr);
    chooseBaudRate(s, 2400);
    EXPECT_TRUE(line.isOpen());
    // openCount stays 1 because the rate changes on the open port.
    EXPECT_EQ(line.openCount, 1);
    EXPECT_EQ(line.settings, "2400,N,8,1");
    EXPECT_EQ(s.robot.baudRate, 2400);
    EXPECT_TRUE(s.view.baud2400Action.checked);
    EXPECT_FALSE(s.view.baud9600Action.checked);
    // The status warns that the controller will not answer at the other rate.
    EXPECT_EQ(s.view.status, "Baudrate set to 2400. Warning:SSC won't respond if set to 9600 baud.");

    chooseBaudRate(s, 9600);
    EXPECT_EQ(line.settings, "9600,N,8,1");
    EXPECT_EQ(s.robot.baudRate, 9600);
    EXPECT_FALSE(s.view.baud2400Action.checked);
    EXPECT_TRUE(s.view.baud9600Action.checked);
    EXPECT_EQ(s.view.status, "Baudrate set to 9600. Warning:SSC won't respond if set to 2400 baud.");
    EXPECT_EQ(line.openCount, 1);
}

} // namespace
} // namespace kalvor::test
