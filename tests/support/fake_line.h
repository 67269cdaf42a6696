#pragma once
// A serial line and a clock for tests: the clock is virtual and moves on a
// little at every reading, so busy-waiting loops end; the line records every
// write with its virtual time and empties its buffer at the line's pace.
#include <set>
#include <string>
#include <vector>

#include "link/clock.h"
#include "link/serial_line.h"

namespace kalvor::test {

class VirtualClock : public Clock {
public:
    double now = 0;
    double tick = 1e-4; // seconds added at every reading
    double seconds() override
    {
        now += tick;
        return now;
    }
    // A rest jumps the clock to its end.
    void sleepUntil(double t) override
    {
        ++sleeps;
        if (t > now)
            now = t;
    }
    int sleeps = 0;
};

class FakeLine : public SerialLine {
public:
    explicit FakeLine(VirtualClock* clock = nullptr) : clock_(clock) {}

    struct Write {
        double time;
        std::string bytes;
    };

    // What the test sets up.
    std::set<int> unavailablePorts; // ports whose opening fails
    bool failWrites = false;        // the cable is pulled
    int failAfterWrites = -1;       // pulled after this many good writes (-1: never)
    bool refuseSettings = false;
    int stuckQueue = -1;             // the driver's queue holds this many bytes (-1: it drains at the baud rate)
    double stuckQueueFallsEvery = 0; // ... falling by one byte this often (0: never)

    // What the program did.
    std::vector<Write> writes;
    std::string sent; // all bytes written, in order
    std::vector<std::string> settingsLog;
    int failedWrites = 0; // writes refused
    int openCount = 0;
    int drainCount = 0;
    int port = 0;
    std::string settings = "9600,n,8,1";
    int outBufferSize = 0;

    bool open(int commPort, const std::string& newSettings, int bufferSize, std::string* error) override;
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    bool setSettings(const std::string& newSettings) override;
    bool write(std::string_view bytes) override;
    int bytesWaiting() override;
    bool drain() override;
    // A board that resets on opening listens from this virtual time on.
    double settlesAt = 0;
    double settleSeconds() override { return clock_ && settlesAt > clock_->now ? settlesAt - clock_->now : 0; }
    std::string currentSettings() const override { return settings; }
    int currentOutBufferSize() const override { return outBufferSize; }

    // Commands (servo, position) decoded from everything sent.
    std::vector<std::pair<int, int>> commands() const;
    void forceOpen(int commPort = 1)
    {
        open_ = true;
        port = commPort;
    }
    void clearLog()
    {
        writes.clear();
        sent.clear();
    }

private:
    double baud() const;
    double now() const { return clock_ ? clock_->now : 0; }
    VirtualClock* clock_;
    bool open_ = false;
    double pending_ = 0; // bytes in the output buffer at lastTime_
    double lastTime_ = 0;
    double stuckSince_ = -1;
};

} // namespace kalvor::test
