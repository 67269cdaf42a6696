#pragma once
// A virtual SSC board on a pseudo-terminal: the program (or any other) opens
// devicePath() as a serial port, and every command that arrives is decoded
// and reported with the moment it arrived. Used to test the real serial layer
// and by the command-line simulator.
#include <array>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/ssc_decoder.h"

namespace kalvor {

class PtyController {
public:
    struct Received {
        int servo = 0;
        int position = 0;
        // SteadyClock seconds when the command's last byte was read, or, on a
        // paced line, when its last bit completes on the wire.
        double time = 0;
    };
    // Called on the reading thread, once per decoded command.
    using Callback = std::function<void(const Received&)>;

    explicit PtyController(Callback onCommand = {});
    ~PtyController();
    PtyController(const PtyController&) = delete;
    PtyController& operator=(const PtyController&) = delete;

    // Takes the bytes as a real board receives them: baud / 10 a second, each
    // stamped with the moment its stop bit ends. 0 (the default) reads as
    // fast as bytes come. Set before start().
    void setLineRate(int baud) { baud_ = baud; }

    // Creates the pseudo-terminal and starts reading. False, with a reason,
    // when no pty can be had.
    bool start(std::string* error = nullptr);
    // Stops reading and closes the pty: the serial side sees its device gone.
    void stop();

    // The serial device to open, e.g. /dev/pts/3.
    const std::string& devicePath() const { return path_; }

    // Everything received so far, and the positions the board now holds
    // (-1 for a servo never driven).
    std::vector<Received> received() const;
    std::array<int, 8> positions() const;
    std::size_t byteCount() const;
    void clear();
    // Waits until at least n commands have arrived; false after timeoutSeconds.
    bool waitForCommands(std::size_t n, double timeoutSeconds) const;

private:
    void run();
    void runPaced();
    void take(const unsigned char* bytes, std::size_t n, double time);
    // Rests until t, or returns false at once when stop() is called.
    bool restUntil(double t);

    int baud_ = 0;
    Callback onCommand_;
    int master_ = -1;
    int slave_ = -1; // kept open so the master never sees a hang-up between users
    int wake_[2] = {-1, -1};
    std::string path_;
    std::thread reader_;

    mutable std::mutex m_;
    mutable std::condition_variable arrived_;
    SscDecoder decoder_;
    std::vector<Received> received_;
    std::array<int, 8> positions_{-1, -1, -1, -1, -1, -1, -1, -1};
    std::size_t bytes_ = 0;
};

} // namespace kalvor
