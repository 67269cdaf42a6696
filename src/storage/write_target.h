#pragma once
// Where a save really goes: links followed to the file they lead to, and
// only a regular file (or no file yet) accepted as the thing to replace. A
// link to a device, a FIFO or a folder is refused, so that a save never
// replaces /dev/null or a serial port with a regular file.
#include <string>
#include <sys/stat.h>

namespace kalvor {

struct WriteTarget {
    std::string path; // the file to replace: the given name with its links followed
    std::string dir;  // its folder, where the temporary file goes
    std::string base; // its name in that folder
    bool exists = false;
    struct stat st {}; // valid when exists
};

// False with the reason (without the given path, which callers put in front)
// when `given` names no place for a regular file. *err gets the system's
// error number of the failure.
bool findWriteTarget(const std::string& given, WriteTarget& out, std::string* error, int* err = nullptr);

// True when a name's last part can only be a folder ("dir/", ".", "..") or
// the name is an existing folder: no file can be made under that name.
bool namesAFolder(const std::string& name);

// "a character device", "a FIFO", ... for a file type of st_mode.
const char* fileKindText(mode_t mode);

} // namespace kalvor
