#pragma once
// Writing a whole file so that a failure never leaves a half-written file in
// place of the old one: the bytes go to a temporary file in the same folder,
// which is renamed over the target only once everything is written. Where
// the file system allows it the temporary file has no name until then
// (O_TMPFILE), so even a killed program leaves nothing behind; a named one
// is removed by a stop signal's handler (see temporary_files.h).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "storage/temporary_files.h"
#include "storage/write_target.h"

namespace kalvor {

// A file written in pieces, at any offsets and from several threads at once,
// into a temporary file in the target's folder. Only commit() puts it in the
// target's place; a writer dropped before that leaves the target as it was.
class AtomicFileWriter {
public:
    // Links, modes and owners are taken over as writeFileAtomically does;
    // there is no writing in place: the pieces need the temporary file. A
    // target that is not a regular file is refused here (see ok()).
    explicit AtomicFileWriter(const std::string& target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Takes the disk space of the whole file at once, so that a full disk
    // (or a limit on file size) shows before the work of making the bytes.
    // File systems that cannot reserve space let it pass.
    bool reserve(std::uint64_t size);
    bool writeAt(std::uint64_t offset, const char* data, std::size_t size);

    // Synced waits until the bytes are on the disk before the rename;
    // Unsynced leaves that to the system, for files that can be made again.
    enum class Durability { Synced, Unsynced };
    bool commit(Durability durability);

    bool ok() const;
    std::string error() const; // the first failure, empty while none
    // The system's error number of the first failure, 0 while none.
    int errorNumber() const;
    // Where the file goes, and whether its folder refused the temporary file
    // (no right to make files there) though the target itself exists.
    const WriteTarget& target() const { return target_; }
    bool folderRefusesNewFiles() const { return folderRefused_; }

    // Puts every writer's file in place, or none: when one cannot be put in
    // place, those already renamed get their old files back (or go, where
    // there was none). A stop signal meanwhile waits until the group is done.
    friend bool commitTogether(std::initializer_list<AtomicFileWriter*> files, Durability durability);

private:
    void fail(const char* what, int err);
    bool openTemporary(const struct stat* old);
    bool nameTemporary(Durability durability);
    void discardTemporary();

    WriteTarget target_;
    std::string temp_;  // the temporary file's name, empty while it has none
    bool unnamed_ = false;
    bool folderRefused_ = false;
    int fd_ = -1;
    std::unique_ptr<TemporaryName> hold_; // keeps temp_ known to the stop handler
    mutable std::mutex errorMutex_;
    std::string error_;
    int errno_ = 0;
};

bool commitTogether(std::initializer_list<AtomicFileWriter*> files, AtomicFileWriter::Durability durability);

// A symbolic link as the target is followed: the file it names is replaced;
// a loop of links fails with ELOOP; a link to anything but a regular file
// (a device, a FIFO, a folder) is refused. A file that is replaced keeps its
// permissions without set-user-ID and set-group-ID, and its owner and group
// where the saver may give them. Only where the folder refuses new files
// (EACCES, EPERM) is an existing writable file rewritten in place, after its
// new length is reserved so that a full disk leaves the old content whole.
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr);

} // namespace kalvor
