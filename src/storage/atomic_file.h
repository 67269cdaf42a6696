#pragma once
// Writing a whole file so that a failure never leaves a half-written file in
// place of the old one: the bytes go to a temporary file in the same folder,
// which is renamed over the target only once everything is written.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace kalvor {

// A file written in pieces, at any offsets and from several threads at once,
// into a temporary file in the target's folder. Only commit() puts it in the
// target's place; a writer dropped before that leaves the target as it was.
class AtomicFileWriter {
public:
    // Links, modes and owners are taken over as writeFileAtomically does;
    // there is no writing in place: the pieces need the temporary file.
    explicit AtomicFileWriter(const std::string& target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool writeAt(std::uint64_t offset, const char* data, std::size_t size);

    // Synced waits until the bytes are on the disk before the rename;
    // Unsynced leaves that to the system, for files that can be made again.
    enum class Durability { Synced, Unsynced };
    bool commit(Durability durability);

    bool ok() const;
    std::string error() const; // the first failure, empty while none
private:
    void fail(const char* what, int err);

    std::string path_, dir_, temp_;
    int fd_ = -1;
    mutable std::mutex errorMutex_;
    std::string error_;
};

// A symbolic link as the target is followed: the file it names is replaced;
// a loop of links fails with ELOOP. A file that is replaced keeps its
// permissions without set-user-ID and set-group-ID, and its owner and group
// where the saver may give them. Only where the folder refuses new files
// (EACCES, EPERM) is an existing writable file rewritten in place.
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr);

} // namespace kalvor
