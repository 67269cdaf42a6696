#pragma once
// A serial line to the servo controller, as the program uses it. Real ports,
// the built-in virtual controller and test fakes all sit behind this.
#include <string>
#include <string_view>

namespace kalvor {

// The serial control's settings before anything configured it.
inline constexpr const char* kDefaultLineSettings = "9600,n,8,1";

class SerialLine {
public:
    virtual ~SerialLine() = default;
    // Opens port Comm<commPort> (1..4) with settings "<baud>,N,8,1" and an
    // output buffer of outBufferSize bytes. On failure returns false and
    // leaves a reason in *error when given.
    virtual bool open(int commPort, const std::string& settings, int outBufferSize, std::string* error = nullptr) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Applies new line settings, at once when open, else at the next open.
    virtual bool setSettings(const std::string& settings) = 0;
    // Hands the bytes to the line without waiting for them to leave.
    // Returns false when the line failed (cable pulled, adapter gone).
    virtual bool write(std::string_view bytes) = 0;
    // Bytes written but not yet gone out; negative when the line failed.
    virtual int bytesWaiting() = 0;
    // Blocks until every written byte has gone out. False when the line failed.
    virtual bool drain() = 0;

    // Seconds still to wait before the first byte: a board that resets when
    // its port opens is not listening yet.
    virtual double settleSeconds() { return 0; }

    // The settings and buffer size last given, which a reopening without new
    // ones (the port menu) uses.
    virtual std::string currentSettings() const { return kDefaultLineSettings; }
    virtual int currentOutBufferSize() const { return 1024; }
};

} // namespace kalvor
