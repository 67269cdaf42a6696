#include "desktop/ports_ini_writer.h"

#include <vector>

#include "link/host_line.h"
#include "storage/atomic_file.h"
#include "storage/file_io.h"
#include "storage/ini_text.h"
#include "storage/write_target.h"

namespace kalvor {

namespace {

// As large as the reader takes it.
constexpr std::size_t kMaxPortsIniSize = 64 * 1024;

// One line of the file as it was: its text and its own line end ("\r\n",
// "\n", or nothing on a last line without one), which is written back as it was.
struct Line {
    std::string text;
    std::string end;
};

std::vector<Line> splitLines(const std::string& text)
{
    std::vector<Line> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto nl = text.find('\n', at);
        if (nl == std::string::npos) {
            lines.push_back({text.substr(at), ""});
            break;
        }
        const bool cr = nl > at && text[nl - 1] == '\r';
        lines.push_back({text.substr(at, nl - at - (cr ? 1 : 0)), cr ? "\r\n" : "\n"});
        at = nl + 1;
    }
    return lines;
}

// The file's own line end, taken from its first line; LF for a new file.
std::string lineEndOf(const std::vector<Line>& lines)
{
    for (const Line& l : lines)
        if (!l.end.empty())
            return l.end;
    return "\n";
}

// These follow the reader of ports.ini (host_line.cpp) exactly: a section
// header is a whole trimmed line, comments start with ';' or '#', and a
// value's comment begins at " ;".
bool isHeader(const std::string& t)
{
    return !t.empty() && t.front() == '[';
}

bool isComment(const std::string& t)
{
    return !t.empty() && (t.front() == ';' || t.front() == '#');
}

// The port number (1..4) a line of [ports] sets, 0 for any other line.
int commKeyOf(const std::string& line)
{
    const std::string t = trimmed(line);
    const auto eq = t.find('=');
    if (t.empty() || isComment(t) || isHeader(t) || eq == std::string::npos)
        return 0;
    const std::string key = lowered(trimmed(t.substr(0, eq)));
    if (key.size() == 5 && key.rfind("comm", 0) == 0 && key[4] >= '1' && key[4] <= '4')
        return key[4] - '0';
    return 0;
}

// The part after '=' up to a comment, as the reader cuts it.
std::string valueOf(const std::string& line)
{
    std::string v = trimmed(line).substr(trimmed(line).find('=') + 1);
    const auto semi = v.find(" ;");
    return trimmed(semi == std::string::npos ? v : v.substr(0, semi));
}

// The line with its value replaced: the key as it was spelt, the blanks
// around the value and a comment after it all stay.
std::string withValue(const std::string& line, const std::string& device)
{
    const auto eq = line.find('=');
    const std::string rest = line.substr(eq + 1);
    const auto semi = rest.find(" ;");
    const std::string value = semi == std::string::npos ? rest : rest.substr(0, semi);
    const auto first = value.find_first_not_of(" \t");
    const std::string lead = first == std::string::npos ? value : value.substr(0, first);
    const auto last = value.find_last_not_of(" \t");
    const std::string trail = last == std::string::npos ? std::string() : value.substr(last + 1);
    return line.substr(0, eq + 1) + lead + device + trail + (semi == std::string::npos ? "" : rest.substr(semi));
}

// A removed key's comment stays on a line of its own.
std::string commentOf(const std::string& line)
{
    const auto semi = line.find(" ;", line.find('='));
    return semi == std::string::npos ? std::string() : trimmed(line.substr(semi));
}

std::string normalDevice(const std::string& device)
{
    return lowered(device) == kVirtualDevice ? std::string(kVirtualDevice) : device;
}

} // namespace

std::optional<std::string> portsIniWithChoices(const std::string& iniText, const PortChoices& devices)
{
    for (const std::string& d : devices)
        if (d.find_first_of("\r\n") != std::string::npos || d.find(" ;") != std::string::npos)
            return std::nullopt;
    std::vector<Line> lines = splitLines(iniText);
    const std::string eol = lineEndOf(lines);

    // Where each port is set now: the last line with a value wins, as in the reader.
    std::vector<std::size_t> keyLines[5];
    std::size_t lastSetting[5] = {};
    bool hasSetting[5] = {};
    std::size_t portsEnd = 0; // after the last line with content of the first [ports]
    bool seenPorts = false, inPorts = false, firstPorts = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string t = trimmed(lines[i].text);
        if (isHeader(t)) {
            inPorts = lowered(t) == "[ports]";
            firstPorts = inPorts && !seenPorts;
            if (firstPorts)
                portsEnd = i + 1;
            seenPorts = seenPorts || inPorts;
            continue;
        }
        if (firstPorts && !t.empty())
            portsEnd = i + 1;
        const int n = inPorts ? commKeyOf(lines[i].text) : 0;
        if (n == 0)
            continue;
        keyLines[n].push_back(i);
        if (!valueOf(lines[i].text).empty() || !hasSetting[n]) {
            lastSetting[n] = i;
            hasSetting[n] = true;
        }
    }

    // Only the ports the user changed are written; the others stay as they
    // are in the file, a default left unwritten.
    std::vector<std::string> added;
    std::vector<bool> dropped(lines.size(), false);
    for (int n = 1; n <= 4; ++n) {
        const std::string chosen = normalDevice(trimmed(devices[static_cast<std::size_t>(n - 1)]));
        const std::string now = portDeviceFromIni(iniText, n);
        const std::string wanted = chosen.empty() ? portDeviceFromIni("", n) : chosen;
        if (wanted == now)
            continue;
        if (chosen.empty()) {
            // Back to the default: the port's lines go, their comments stay.
            for (std::size_t i : keyLines[n]) {
                const std::string comment = commentOf(lines[i].text);
                if (comment.empty())
                    dropped[i] = true;
                else
                    lines[i].text = comment;
            }
        } else if (hasSetting[n]) {
            lines[lastSetting[n]].text = withValue(lines[lastSetting[n]].text, chosen);
        } else {
            added.push_back("Comm" + std::to_string(n) + "=" + chosen);
        }
    }

    std::string out;
    auto put = [&](const std::string& text) {
        if (!out.empty() && out.back() != '\n')
            out += eol;
        out += text + eol;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (seenPorts && i == portsEnd)
            for (const std::string& a : added)
                put(a);
        if (!dropped[i])
            out += lines[i].text + lines[i].end;
    }
    if (seenPorts && portsEnd == lines.size())
        for (const std::string& a : added)
            put(a);
    if (!seenPorts && !added.empty()) {
        if (!out.empty() && out.back() != '\n')
            out += eol;
        if (!out.empty() && out.substr(out.size() >= 2 * eol.size() ? out.size() - 2 * eol.size() : 0) != eol + eol)
            out += eol;
        put("[ports]");
        for (const std::string& a : added)
            put(a);
    }
    return out;
}

bool savePortChoices(const std::string& configDir, const PortChoices& devices, std::string* error)
{
    const std::string path = configDir + "/ports.ini";
    std::string old, why;
    WriteTarget target;
    if (!findWriteTarget(path, target, &why)) {
        if (error)
            *error = path + ": " + why;
        return false;
    }
    // A missing file starts empty; one that cannot be read is not replaced
    // by a file that would lose what it holds.
    if (target.exists && !readWholeFile(path, old, &why, kMaxPortsIniSize)) {
        if (error)
            *error = why;
        return false;
    }
    const auto text = portsIniWithChoices(old, devices);
    if (!text) {
        if (error)
            *error = "a device name holds a line break or \" ;\", which ports.ini cannot carry";
        return false;
    }
    if (*text == old)
        return true; // nothing changed: the file is not touched
    return writeFileAtomically(path, *text, error);
}

} // namespace kalvor
