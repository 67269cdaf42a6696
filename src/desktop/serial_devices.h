#pragma once
// The serial devices a user may pick for Comm1..Comm4, named as the system
// names them. The built-in ports (ttyS*) are left out: they usually carry the
// system console, and writing servo commands there is never wanted.
#include <string>
#include <sys/types.h>
#include <vector>

namespace kalvor {

struct Identity {
    uid_t uid = 0;
    std::vector<gid_t> groups; // primary and supplementary
};
// The identity of this process.
Identity currentIdentity();

struct SerialDevice {
    std::string path;      // under the device folder: <root>/serial/by-id/..., <root>/ttyUSB0
    std::string label;     // what a person reads: the by-id name, or the tty name
    std::string target;    // the tty a by-id link points at (empty for a tty itself)
    bool mayOpen = false;  // read and write allowed for the identity
    std::string joinGroup; // when not: the group that would allow it (empty if none would)
};

// May this identity read and write a file of that owner, group and mode?
bool mayReadWrite(const Identity& who, uid_t owner, gid_t group, mode_t mode);

// The devices under `root` (the folder standing for /dev): by-id links first,
// sorted by name, then ttyUSB* and ttyACM* in number order.
std::vector<SerialDevice> listSerialDevices(const std::string& root = "/dev", const Identity& who = currentIdentity());

// The access of any path, as a listed device would show it; present is false
// when nothing is there.
SerialDevice inspectDevice(const std::string& path, bool* present = nullptr, const Identity& who = currentIdentity());

// One line per device for a terminal or a list: label, path, and the access.
std::string describeDevice(const SerialDevice& d);

} // namespace kalvor
