#pragma once
// The built-in virtual SSC board, for people without the hardware. A worker
// thread takes the bytes off its line at the line's pace (baud / 10 bytes, so
// baud / 30 commands a second) and keeps the eight positions as the board
// would. Its state can be read from any thread, for a window that shows it.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "link/serial_line.h"
#include "link/ssc_decoder.h"

namespace kalvor {

class VirtualSsc {
public:
    struct State {
        std::array<int, 8> positions{-1, -1, -1, -1, -1, -1, -1, -1}; // -1: never driven
        bool inUse = false;                                           // a line has it open
        int baud = 9600;
        int pending = 0;            // bytes still on their way
        std::uint64_t commands = 0; // commands taken since start
        unsigned long revision = 0; // bumped whenever anything above changes
    };

    VirtualSsc();
    ~VirtualSsc();
    VirtualSsc(const VirtualSsc&) = delete;
    VirtualSsc& operator=(const VirtualSsc&) = delete;

    State state() const;

    // The line's side.
    void connect(int baud);
    // Drops the bytes not yet taken; the servos hold where they are.
    void disconnect();
    void setBaud(int baud);
    void feed(std::string_view bytes);
    int pending() const;
    // Waits until every byte has been taken; false after timeoutSeconds.
    bool waitEmpty(double timeoutSeconds);

private:
    void run();
    void take(unsigned char byte);

    mutable std::mutex m_;
    std::condition_variable work_;
    std::condition_variable empty_;
    std::deque<unsigned char> queue_;
    State state_;
    SscDecoder decoder_;
    bool stop_ = false;
    std::chrono::steady_clock::time_point lineFree_{}; // when the byte at the head started
    std::thread worker_;
};

// A serial line whose far end is a VirtualSsc.
class VirtualSscLine : public SerialLine {
public:
    explicit VirtualSscLine(std::shared_ptr<VirtualSsc> board);
    ~VirtualSscLine() override;

    bool open(int commPort, const std::string& settings, int outBufferSize, std::string* error = nullptr) override;
    void close() override;
    bool isOpen() const override { return open_; }
    bool setSettings(const std::string& settings) override;
    bool write(std::string_view bytes) override;
    int bytesWaiting() override;
    bool drain() override;
    std::string currentSettings() const override { return settings_; }
    int currentOutBufferSize() const override { return bufferSize_; }

private:
    std::shared_ptr<VirtualSsc> board_;
    bool open_ = false;
    std::string settings_ = kDefaultLineSettings;
    int bufferSize_ = 1024;
};

} // namespace kalvor
