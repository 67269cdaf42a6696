#include "link/host_line.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "link/line_settings.h"
#include "link/posix_serial.h"

namespace kalvor {

namespace {

std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string iniPath(const std::string& configDir)
{
    std::string dir = configDir;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir + "ports.ini";
}

std::string readText(const std::string& path)
{
    if (path == "ports.ini")
        return {}; // no configuration folder: the defaults
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

std::string portDeviceFromIni(const std::string& iniText, int commPort)
{
    if (commPort < 1 || commPort > 4)
        return {};
    const std::string key = "comm" + std::to_string(commPort);
    std::string value = "/dev/ttyUSB" + std::to_string(commPort - 1);
    std::istringstream in(iniText);
    std::string line;
    bool inPorts = false;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[') {
            inPorts = lower(line) == "[ports]";
            continue;
        }
        const auto eq = line.find('=');
        if (!inPorts || eq == std::string::npos)
            continue;
        if (lower(trim(line.substr(0, eq))) != key)
            continue;
        const std::string v = trim(line.substr(eq + 1));
        if (!v.empty())
            value = lower(v) == kVirtualDevice ? std::string(kVirtualDevice) : v;
    }
    return value;
}

std::string portDevice(const std::string& configDir, int commPort)
{
    return portDeviceFromIni(readText(iniPath(configDir)), commPort);
}

bool anyPortVirtual(const std::string& configDir)
{
    const std::string text = readText(iniPath(configDir));
    for (int n = 1; n <= 4; ++n)
        if (portDeviceFromIni(text, n) == kVirtualDevice)
            return true;
    return false;
}

HostLine::HostLine(std::string configDir)
    : configDir_(std::move(configDir)), board_(std::make_shared<VirtualSsc>())
{
}

HostLine::~HostLine()
{
    close();
}

bool HostLine::open(int commPort, const std::string& settings, int outBufferSize, std::string* error)
{
    close();
    const std::string device = portDevice(configDir_, commPort);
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
    if (!line->open(commPort, settings, outBufferSize, error))
        return false;
    settings_ = settings;
    bufferSize_ = outBufferSize;
    device_ = device;
    active_ = std::move(line);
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
    if (!parseLineSettings(settings))
        return false;
    if (isOpen() && !active_->setSettings(settings))
        return false;
    settings_ = settings;
    return true;
}

bool HostLine::write(std::string_view bytes)
{
    return isOpen() && active_->write(bytes);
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
