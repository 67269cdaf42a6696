#pragma once
// A serial device of the host through POSIX termios: raw 8N1 (or what the
// settings say) at any rate, locked against other programs, writes that
// leave at once without an event loop.
#include <string>

#include "link/serial_line.h"

namespace kalvor {

class PosixSerialLine : public SerialLine {
public:
    explicit PosixSerialLine(std::string devicePath);
    ~PosixSerialLine() override;
    PosixSerialLine(const PosixSerialLine&) = delete;
    PosixSerialLine& operator=(const PosixSerialLine&) = delete;

    // The port number is not used: the device was fixed at construction.
    bool open(int commPort, const std::string& settings, int outBufferSize, std::string* error = nullptr) override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    bool setSettings(const std::string& settings) override;
    bool write(std::string_view bytes) override;
    int bytesWaiting() override;
    bool drain() override;
    std::string currentSettings() const override { return settings_; }
    int currentOutBufferSize() const override { return bufferSize_; }

    const std::string& devicePath() const { return path_; }

private:
    bool apply(const std::string& settings, std::string* error);

    std::string path_;
    int fd_ = -1;
    bool failed_ = false;
    int baud_ = 9600;
    std::string settings_ = kDefaultLineSettings;
    int bufferSize_ = 1024;
};

// Why a device would not open, for a person to act on: the device, the
// system's reason (err), for a tty locked for exclusive use that the lock may
// be a dead program's and how to clear it, and for a permission problem how
// to get access.
std::string openFailureText(const std::string& path, int err);

// Sets any rate on an open tty, standard or not. False when the driver
// refuses it.
bool setTtyBaud(int fd, int baud);

} // namespace kalvor
