#pragma once
// The names of temporary files that exist only while a save is under way,
// kept where a signal handler can reach them: a program stopped by Ctrl+C,
// SIGTERM or SIGHUP removes them before it ends instead of leaving hidden
// files of up to a few hundred megabytes behind.
#include <string>

namespace kalvor {

// A temporary file's name, known to the handler for as long as this lives.
// Dropping it forgets the name; it does not remove the file.
class TemporaryName {
public:
    explicit TemporaryName(const std::string& path);
    ~TemporaryName();
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

private:
    int slot_ = -1; // -1: the table was full; the file is then not cleaned up on a signal
};

// While one lives, files are being put in place (a pair of exports renamed
// one after the other): a stop signal waits until the whole group is done,
// so that it never leaves one file new and the other old. allowed() is false
// once a stop has begun; nothing may then be put in place.
class PlacingFiles {
public:
    PlacingFiles();
    ~PlacingFiles();
    PlacingFiles(const PlacingFiles&) = delete;
    PlacingFiles& operator=(const PlacingFiles&) = delete;
    bool allowed() const { return allowed_; }

private:
    bool allowed_ = false;
};

// For a handler of a stop signal (async-signal-safe): removes every
// temporary file in flight and returns true, after which the handler ends
// the program. While files are being put in place it returns false and
// keeps the signal, which is raised again once they are all in place.
bool removeTemporaryFilesOnStop(int signal) noexcept;

} // namespace kalvor
