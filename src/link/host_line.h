#pragma once
// The program's serial line on this host: Comm1..Comm4 map to devices through
// <configDir>/ports.ini, section [ports], keys Comm1..Comm4, each a device
// path or the word "virtual" for the built-in virtual SSC board. Without the
// file or a key, Comm n is /dev/ttyUSB<n-1>. Section [settle], same keys,
// gives milliseconds to wait after opening before the first byte (boards
// that reset when their port opens). A ports.ini that is not a small regular
// file maps no port at all, with the reason given by open().
#include <chrono>
#include <memory>
#include <string>

#include "link/serial_line.h"
#include "link/virtual_ssc.h"

namespace kalvor {

inline constexpr const char* kVirtualDevice = "virtual";

// The device of port Comm<commPort> (empty for a number outside 1..4, or
// when ports.ini cannot be read, with the reason in *error). The file is read
// at every call, so an edit takes effect at the next opening.
std::string portDevice(const std::string& configDir, int commPort, std::string* error = nullptr);
// Same, from the text of a ports.ini.
std::string portDeviceFromIni(const std::string& iniText, int commPort);
// The wait after opening Comm<commPort>, in milliseconds (0 when not given
// or not a number; at most kMaxSettleMs).
inline constexpr int kMaxSettleMs = 10000;
int portSettleMsFromIni(const std::string& iniText, int commPort);
// True when any of Comm1..Comm4 is the virtual board.
bool anyPortVirtual(const std::string& configDir);

class HostLine : public SerialLine {
public:
    explicit HostLine(std::string configDir);
    ~HostLine() override;

    bool open(int commPort, const std::string& settings, int outBufferSize, std::string* error = nullptr) override;
    void close() override;
    bool isOpen() const override;
    bool setSettings(const std::string& settings) override;
    bool write(std::string_view bytes) override;
    int bytesWaiting() override;
    bool drain() override;
    double settleSeconds() override;
    std::string currentSettings() const override { return settings_; }
    int currentOutBufferSize() const override { return bufferSize_; }

    // The virtual board behind the port "virtual". It exists from the start,
    // whether or not a port maps to it; its state is safe to read from any
    // thread (a window polling it).
    const std::shared_ptr<VirtualSsc>& virtualController() const { return board_; }
    // What the open port is: a device path, "virtual", or empty when closed.
    std::string openDevice() const;

private:
    std::string configDir_;
    std::string settings_ = kDefaultLineSettings;
    int bufferSize_ = 1024;
    std::string device_;
    std::shared_ptr<VirtualSsc> board_;
    std::unique_ptr<SerialLine> active_;
    std::chrono::steady_clock::time_point settleUntil_{};
};

// The line the application's main() gives its session.
std::unique_ptr<HostLine> makeHostLine(const std::string& configDir);

} // namespace kalvor
