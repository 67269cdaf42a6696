/*
 * Maps Comm1..Comm4 to devices from the text of ports.ini, then opens either a POSIX serial device
 * or a line to the virtual board that HostLine shares. The file is read again at each opening.
 * Settings, device and settle deadline are stored only after the new line has opened. write()
 * waits out the settle deadline once; settleSeconds() lets a caller wait for it instead. The other
 * calls go to the active line while it is open and give a neutral value when it is closed.
 */
#include "link/host_line.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <sstream>
#include <thread>

#include "link/line_settings.h"
#include "link/posix_serial.h"
#include "storage/file_io.h"
#include "storage/ini_text.h"
#include "storage/paths.h"

namespace kalvor {

namespace {

// ports.ini is a small text file; anything else there (a FIFO that would
// block start-up, /dev/zero that never ends) is refused with a reason.
constexpr std::size_t kMaxIniSize = 64 * 1024;

bool readIni(const std::string& path, std::string& text, std::string* error)
{
    text.clear();
    // A bare file name stands for no configuration folder, so the defaults apply and nothing is
    // read.
    if (path == "ports.ini")
        return true; // no configuration folder: the defaults
    struct stat st {};
    // Only a missing file counts as no configuration. Any other stat failure goes on to the read,
    // which then supplies a reason.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
        return true; // no file: the defaults
    std::string why;
    if (readWholeFile(path, text, &why, kMaxIniSize))
        return true;
    // Partial text is dropped, so a failed read never maps ports from part of a file.
    text.clear();
    if (error) {
        // The reason is chosen in order: not a regular file, then too large, and otherwise the
        // reader's own message.
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            *error = path + ": not a regular file; the ports cannot be mapped";
        else if (::stat(path.c_str(), &st) == 0 && static_cast<std::size_t>(st.st_size) > kMaxIniSize)
            *error = path + ": larger than " + std::to_string(kMaxIniSize / 1024) + " KB; the ports cannot be mapped";
        else
            *error = why + "; the ports cannot be mapped";
    }
    return false;
}

// The value of key commN in [section], or empty.
std::string iniValue(const std::string& iniText, const std::string& section, int commPort)
{
    const std::string key = "comm" + std::to_string(commPort);
    std::string value;
    // Windows editors may begin a UTF-8 file with a byte-order mark; it is
    // not part of the first line.
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    std::istringstream in(iniText.starts_with(kBom) ? iniText.substr(kBom.size()) : iniText);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        // Leading and trailing blanks are removed before the checks for comments and sections.
        line = trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[') {
            // Only the section line is lowered, so the section names passed in must be lowercase.
            // "[Ports]" matches, but "[ ports ]" does not.
            inSection = lowered(line) == "[" + section + "]";
            continue;
        }
        const auto eq = line.find('=');
        if (!inSection || eq == std::string::npos)
            continue;
        if (lowered(trimmed(line.substr(0, eq))) != key)
            continue;
        // A value may carry a comment after a semicolon.
        std::string v = line.substr(eq + 1);
        // A semicolon counts as a comment only when a space comes before it. "/dev/ttyS0 ; spare"
        // gives "/dev/ttyS0", while "a;b" is kept whole.
        const auto semi = v.find(" ;");
        if (semi != std::string::npos)
            v = v.substr(0, semi);
        v = trimmed(v);
        // An empty value is ignored. When a key appears more than once, the last non-empty value
        // wins.
        if (!v.empty())
            value = v;
    }
    return value;
}

} // namespace

std::string portDeviceFromIni(const std::string& iniText, int commPort)
{
    if (commPort < 1 || commPort > 4)
        return {};
    const std::string v = iniValue(iniText, "ports", commPort);
    if (v.empty())
        return "/dev/ttyUSB" + std::to_string(commPort - 1);
    // Any case of "virtual" is reduced to the constant, so the comparisons in open() and
    // anyPortVirtual() match it.
    return lowered(v) == kVirtualDevice ? std::string(kVirtualDevice) : v;
}

int portSettleMsFromIni(const std::string& iniText, int commPort)
{
    if (commPort < 1 || commPort > 4)
        return 0;
    const std::string v = iniValue(iniText, "settle", commPort);
    int ms = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), ms);
    // The whole value must be a number. "", "250ms" and "-5" all give 0, and 20000 is capped at
    // kMaxSettleMs.
    if (ec != std::errc() || end != v.data() + v.size() || ms < 0)
        return 0;
    return std::min(ms, kMaxSettleMs);
}

std::string portDevice(const std::string& configDir, int commPort, std::string* error)
{
    std::string text;
    if (!readIni(pathInFolder(configDir, "ports.ini"), text, error))
        return {};
    return portDeviceFromIni(text, commPort);
}

bool anyPortVirtual(const std::string& configDir)
{
    std::string text;
    // A ports.ini that cannot be read maps no port at all, so no port can be virtual.
    if (!readIni(pathInFolder(configDir, "ports.ini"), text, nullptr))
        return false;
    for (int n = 1; n <= 4; ++n)
        if (portDeviceFromIni(text, n) == kVirtualDevice)
            return true;
    return false;
}

// The board is created once and shared with every VirtualSscLine made in open(), so its state
// survives closing and reopening the port.
HostLine::HostLine(std::string configDir) : configDir_(std::move(configDir)), board_(std::make_shared<VirtualSsc>()) {}

HostLine::~HostLine()
{
    close();
}

bool HostLine::open(int commPort, const std::string& settings, int outBufferSize, std::string* error)
{
    // The old port is released first, so a failed open leaves the line closed rather than still on
    // the previous device.
    close();
    std::string text, why;
    if (!readIni(pathInFolder(configDir_, "ports.ini"), text, &why)) {
        if (error)
            *error = why;
        return false;
    }
    const std::string device = portDeviceFromIni(text, commPort);
    if (device.empty()) {
        if (error)
            *error = "no port Comm" + std::to_string(commPort);
        return false;
    }
    std::unique_ptr<SerialLine> line;
    if (device == kVirtualDevice)
        line = std::make_unique<VirtualSscLine>(board_);
    else
        line = std::make_unique<PosixSerialLine>(device);
    // On failure, settings_ and bufferSize_ keep their earlier values.
    if (!line->open(commPort, settings, outBufferSize, error))
        return false;
    settings_ = settings;
    bufferSize_ = outBufferSize;
    device_ = device;
    active_ = std::move(line);
    const int settleMs = portSettleMsFromIni(text, commPort);
    // A default time point means no settle wait. write() and settleSeconds() both test for it.
    settleUntil_ = settleMs > 0 ? std::chrono::steady_clock::now() + std::chrono::milliseconds(settleMs)
                                : std::chrono::steady_clock::time_point{};
    return true;
}

void HostLine::close()
{
    if (active_)
        active_->close();
    active_.reset();
    device_.clear();
}

bool HostLine::isOpen() const
{
    return active_ && active_->isOpen();
}

bool HostLine::setSettings(const std::string& settings)
{
    // Text is checked even while closed, so currentSettings() only ever holds text that parses.
    // While open, the active line must accept it as well.
    if (!parseLineSettings(settings))
        return false;
    if (isOpen() && !active_->setSettings(settings))
        return false;
    settings_ = settings;
    return true;
}

bool HostLine::write(std::string_view bytes)
{
    if (!isOpen())
        return false;
    // A board that resets when its port opens is not listening yet. The
    // player waits for it where it can be stopped; a writer without one waits here.
    if (settleUntil_ != std::chrono::steady_clock::time_point{}) {
        std::this_thread::sleep_until(settleUntil_);
        // Clearing the deadline means only the first write after opening waits.
        settleUntil_ = {};
    }
    return active_->write(bytes);
}

double HostLine::settleSeconds()
{
    if (settleUntil_ == std::chrono::steady_clock::time_point{})
        return 0;
    const auto left = settleUntil_ - std::chrono::steady_clock::now();
    // Once the deadline has passed, or the line has closed, it is cleared. After that every call
    // returns 0 at once.
    if (left <= std::chrono::steady_clock::duration::zero() || !isOpen()) {
        settleUntil_ = {};
        return 0;
    }
    return std::chrono::duration<double>(left).count();
}

int HostLine::bytesWaiting()
{
    return isOpen() ? active_->bytesWaiting() : 0;
}

bool HostLine::drain()
{
    return isOpen() && active_->drain();
}

std::string HostLine::openDevice() const
{
    return isOpen() ? device_ : std::string();
}

std::unique_ptr<HostLine> makeHostLine(const std::string& configDir)
{
    return std::make_unique<HostLine>(configDir);
}

} // namespace kalvor
