/*
 * Models a serial line for tests: each open, settings change and write is recorded in public
 * fields, and the output buffer is a fractional byte count that empties at baud/10 bytes per
 * second of virtual time. bytesWaiting recomputes that count from the time elapsed since
 * lastTime_; write settles the count before adding its bytes; drain moves the virtual clock on by
 * the time the buffer needs to empty.
 */
#include "support/fake_line.h"

#include <algorithm>
#include <cstdlib>

namespace kalvor::test {

// port is recorded even when the open fails.
bool FakeLine::open(int commPort, const std::string& newSettings, int bufferSize, std::string* error)
{
    port = commPort;
    if (unavailablePorts.count(commPort)) {
        if (error)
            *error = "port unavailable";
        return false;
    }
    settings = newSettings;
    settingsLog.push_back(newSettings);
    outBufferSize = bufferSize;
    open_ = true;
    ++openCount;
    pending_ = 0;
    lastTime_ = now();
    stuckSince_ = -1;
    return true;
}

bool FakeLine::setSettings(const std::string& newSettings)
{
    if (refuseSettings)
        return false;
    settings = newSettings;
    settingsLog.push_back(newSettings);
    return true;
}

double FakeLine::baud() const
{
    // atoi reads the leading number of a string such as "2400,n,8,1", giving 2400; a zero or
    // non-numeric start falls back to 9600.
    const int b = std::atoi(settings.c_str());
    return b > 0 ? b : 9600;
}

bool FakeLine::write(std::string_view bytes)
{
    // Once writes reaches failAfterWrites, failWrites stays set for the rest of the test.
    if (failAfterWrites >= 0 && static_cast<int>(writes.size()) >= failAfterWrites)
        failWrites = true;
    if (!open_ || failWrites) {
        ++failedWrites;
        return false;
    }
    // Bytes sent since lastTime_ are removed first, so the new bytes are added to the buffer as it
    // stands now.
    bytesWaiting(); // settle the buffer at this moment
    writes.push_back({now(), std::string(bytes)});
    sent.append(bytes);
    pending_ += static_cast<double>(bytes.size());
    return true;
}

int FakeLine::bytesWaiting()
{
    const double t = clock_ ? clock_->seconds() : lastTime_;
    if (stuckQueue >= 0) {
        if (stuckSince_ < 0)
            stuckSince_ = t;
        if (stuckQueueFallsEvery <= 0)
            return stuckQueue;
        // Example: a queue of 10 that falls every 0.5 s reads 10 - 4 = 6 after two seconds, and
        // never drops below 1.
        return std::max(1, stuckQueue - static_cast<int>((t - stuckSince_) / stuckQueueFallsEvery));
    }
    // Ten bit times per byte: at 9600 baud, 0.01 s removes 9.6 bytes.
    pending_ = std::max(0.0, pending_ - (t - lastTime_) * baud() / 10.0);
    lastTime_ = t;
    // Rounds any fraction up, so 0.2 bytes still counts as one waiting.
    return static_cast<int>(pending_ + 0.999999);
}

bool FakeLine::drain()
{
    ++drainCount;
    if (failWrites)
        return false;
    if (clock_) {
        // The clock moves on by the time the buffer takes to send: 96 bytes at 9600 baud take 0.1
        // s.
        clock_->now += pending_ * 10.0 / baud();
        lastTime_ = clock_->now;
    }
    pending_ = 0;
    return true;
}

std::vector<std::pair<int, int>> FakeLine::commands() const
{
    std::vector<std::pair<int, int>> out;
    // Reads the sent bytes as 3-byte groups and keeps the second and third byte of each; a
    // trailing partial group is ignored.
    for (std::size_t i = 0; i + 2 < sent.size(); i += 3)
        out.emplace_back(static_cast<unsigned char>(sent[i + 1]), static_cast<unsigned char>(sent[i + 2]));
    return out;
}

} // namespace kalvor::test
