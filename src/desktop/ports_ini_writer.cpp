#include "desktop/ports_ini_writer.h"

#include <sstream>
#include <vector>

#include "storage/atomic_file.h"
#include "storage/file_io.h"
#include "storage/ini_text.h"

namespace kalvor {

namespace {

bool isCommKey(const std::string& line)
{
    const auto eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    const std::string key = lowered(trimmed(line.substr(0, eq)));
    return key.size() == 5 && key.rfind("comm", 0) == 0 && key[4] >= '1' && key[4] <= '4';
}

} // namespace

std::optional<std::string> portsIniWithChoices(const std::string& iniText, const PortChoices& devices)
{
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const std::string device = trimmed(devices[i]);
        if (devices[i].find_first_of("\r\n") != std::string::npos)
            return std::nullopt;
        if (!device.empty())
            keys.push_back("Comm" + std::to_string(i + 1) + "=" + device);
    }

    std::istringstream in(iniText);
    std::string line;
    std::string out;
    bool inPorts = false;
    bool written = false;
    while (std::getline(in, line)) {
        const std::string t = trimmed(line);
        if (!t.empty() && t.front() == '[') {
            inPorts = lowered(t) == "[ports]";
            out += line + "\n";
            if (inPorts && !written) {
                for (const auto& k : keys)
                    out += k + "\n";
                written = true;
            }
            continue;
        }
        // The old choices go; the new ones stand under the section's header.
        if (inPorts && isCommKey(t) && t.front() != ';' && t.front() != '#')
            continue;
        out += line + "\n";
    }
    if (!written) {
        if (!out.empty() && out.substr(out.size() >= 2 ? out.size() - 2 : 0) != "\n\n")
            out += "\n";
        out += "[ports]\n";
        for (const auto& k : keys)
            out += k + "\n";
    }
    return out;
}

bool savePortChoices(const std::string& configDir, const PortChoices& devices, std::string* error)
{
    const std::string path = configDir + "/ports.ini";
    std::string old;
    readWholeFile(path, old); // a missing file starts empty
    const auto text = portsIniWithChoices(old, devices);
    if (!text) {
        if (error)
            *error = "a device name holds a line break";
        return false;
    }
    return writeFileAtomically(path, *text, error);
}

} // namespace kalvor
