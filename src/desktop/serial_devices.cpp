/*
 * Lists the serial devices under a device folder and says whether this process may open each for
 * reading and writing. listSerialDevices collects the by-id links and the ttyUSB/ttyACM entries,
 * and inspectDevice takes one given path. Both fill each record through checkAccess, which stats
 * the path and applies mayReadWrite to the Identity from currentIdentity. describeDevice then
 * turns a record into one line of text.
 */
#include "desktop/serial_devices.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kalvor {

Identity currentIdentity()
{
    Identity who;
    who.uid = geteuid();
    who.groups.push_back(getegid());
    // The first call only counts the supplementary groups; only the `got` entries the second call
    // filled are copied.
    const int n = getgroups(0, nullptr);
    if (n > 0) {
        std::vector<gid_t> extra(static_cast<std::size_t>(n));
        const int got = getgroups(n, extra.data());
        if (got > 0)
            who.groups.insert(who.groups.end(), extra.begin(), extra.begin() + got);
    }
    return who;
}

bool mayReadWrite(const Identity& who, uid_t owner, gid_t group, mode_t mode)
{
    // Root is let through whatever the mode bits say.
    if (who.uid == 0)
        return true;
    constexpr mode_t rw = S_IRUSR | S_IWUSR;
    // The first class that matches decides: an owner whose own bits lack read or write is refused
    // even when the group or others bits would allow it.
    if (who.uid == owner)
        return (mode & rw) == rw;
    // rw >> 3 is the group's read and write bits, rw >> 6 those of others.
    if (std::find(who.groups.begin(), who.groups.end(), group) != who.groups.end())
        return (mode & (rw >> 3)) == (rw >> 3);
    return (mode & (rw >> 6)) == (rw >> 6);
}

namespace {

std::string groupName(gid_t gid)
{
    // A group with no name in the database is shown by its number.
    if (const group* g = getgrgid(gid))
        return g->gr_name;
    return std::to_string(gid);
}

// Fills the access fields from the device the path finally names.
void checkAccess(SerialDevice& d, const Identity& who)
{
    struct stat st {};
    // stat follows links, so a by-id link is judged by the tty it names; when stat fails, mayOpen
    // stays false and joinGroup empty.
    if (stat(d.path.c_str(), &st) != 0)
        return;
    d.mayOpen = mayReadWrite(who, st.st_uid, st.st_gid, st.st_mode);
    const mode_t groupRw = S_IRGRP | S_IWGRP;
    // A group is named only when its bits grant both read and write: crw-rw---- root:dialout gives
    // joinGroup "dialout".
    if (!d.mayOpen && (st.st_mode & groupRw) == groupRw)
        d.joinGroup = groupName(st.st_gid);
}

// ttyUSB10 after ttyUSB9: by prefix, then by the number at the end.
bool ttyBefore(const std::string& a, const std::string& b)
{
    auto split = [](const std::string& s) {
        // Splits off the trailing digits: "ttyUSB10" gives ("ttyUSB", 10) and "ttyUSB9" gives
        // ("ttyUSB", 9), so 9 sorts first; at most nine digits are read, which keeps stol within
        // range, and a name without digits gets -1.
        std::size_t i = s.size();
        while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1])))
            --i;
        const std::string digits = s.substr(i);
        return std::pair{s.substr(0, i), digits.empty() ? -1L : std::stol(digits.substr(0, 9))};
    };
    return split(a) < split(b);
}

} // namespace

std::vector<SerialDevice> listSerialDevices(const std::string& root, const Identity& who)
{
    std::vector<SerialDevice> byId;
    std::vector<SerialDevice> ttys;
    std::error_code ec;
    const fs::path base(root);

    // With an error code, a missing by-id folder yields no entries instead of throwing.
    for (const auto& entry : fs::directory_iterator(base / "serial" / "by-id", ec)) {
        SerialDevice d;
        d.path = entry.path().string();
        d.label = entry.path().filename().string();
        const fs::path target = fs::canonical(entry.path(), ec);
        if (ec) {
            ec.clear();
            continue; // a dangling link: the device is gone
        }
        d.target = target.filename().string();
        // A link to a built-in port is left out like the port itself.
        if (d.target.rfind("ttyS", 0) == 0)
            continue;
        checkAccess(d, who);
        byId.push_back(std::move(d));
    }
    // A tty that also has a by-id link is listed in both parts.
    for (const auto& entry : fs::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("ttyUSB", 0) != 0 && name.rfind("ttyACM", 0) != 0)
            continue;
        SerialDevice d;
        d.path = entry.path().string();
        d.label = name;
        checkAccess(d, who);
        ttys.push_back(std::move(d));
    }
    std::sort(byId.begin(), byId.end(), [](const auto& a, const auto& b) { return a.label < b.label; });
    std::sort(ttys.begin(), ttys.end(), [](const auto& a, const auto& b) {
        // All ttyUSB before ttyACM, each in number order.
        const bool usbA = a.label.rfind("ttyUSB", 0) == 0, usbB = b.label.rfind("ttyUSB", 0) == 0;
        if (usbA != usbB)
            return usbA;
        return ttyBefore(a.label, b.label);
    });
    byId.insert(byId.end(), ttys.begin(), ttys.end());
    return byId;
}

SerialDevice inspectDevice(const std::string& path, bool* present, const Identity& who)
{
    SerialDevice d;
    d.path = path;
    // The label is the whole path, and target stays empty.
    d.label = path;
    struct stat st {};
    // Only present uses this stat; checkAccess stats the path again.
    if (present)
        *present = stat(path.c_str(), &st) == 0;
    checkAccess(d, who);
    return d;
}

std::string describeDevice(const SerialDevice& d)
{
    std::string line = d.label;
    if (!d.target.empty())
        line += " (" + d.target + ")";
    line += "  " + d.path;
    if (d.mayOpen)
        line += "  [you may open it]";
    else if (!d.joinGroup.empty())
        line += "  [no access: join the group " + d.joinGroup + "]";
    else
        line += "  [no access]";
    return line;
}

} // namespace kalvor
