#include "storage/atomic_file.h"

#include "storage/system_error_text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvor {

namespace {

// As many links as the system itself follows in one path before it gives up.
constexpr int kMaxLinkHops = 40;

// The file a symbolic link leads to, so that saving through a link keeps the
// link; the path itself for anything else. A chain that never ends (a loop)
// fails with ELOOP, as opening it would, rather than being replaced by a file.
bool resolveLinks(const std::string& path, std::string& resolved)
{
    resolved = path;
    char buf[PATH_MAX];
    for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
        struct stat st {};
        if (::lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        if (hops == kMaxLinkHops)
            break;
        const ssize_t n = ::readlink(resolved.c_str(), buf, sizeof buf - 1);
        if (n < 0)
            return true;
        std::string target(buf, static_cast<std::size_t>(n));
        if (target.empty() || target.front() != '/') {
            const auto slash = resolved.find_last_of('/');
            if (slash != std::string::npos)
                target = resolved.substr(0, slash + 1) + target;
        }
        resolved = target;
    }
    errno = ELOOP;
    return false;
}

bool writeAll(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The mode a replacement keeps: the permissions, without set-user-ID and
// set-group-ID, which must not pass to a file its new writer made.
mode_t keptMode(mode_t mode)
{
    return mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
}

// A writable file in a folder where no new file can be made: the file itself
// is rewritten. The whole content is at hand before the file is touched, and
// it is cut to its new length only once everything is written.
bool writeInPlace(const std::string& path, std::string_view bytes, const struct stat& st, std::string* error)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return setSystemError(error, "cannot write the file", errno);
    if (!writeAll(fd, bytes) || ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return setSystemError(error, "cannot write", err);
    }
    if (st.st_mode & (S_ISUID | S_ISGID))
        ::fchmod(fd, keptMode(st.st_mode));
    if (::close(fd) != 0)
        return setSystemError(error, "cannot write", errno);
    return true;
}

void syncFolder(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A replacement keeps the owner and group where the saver may give them
// (root, or a group the saver belongs to); where not, the save still goes
// ahead and the file is the saver's. New files get the usual 0666 & ~umask.
void takeOverModeAndOwner(int fd, const struct stat* old)
{
    if (old) {
        if (::fchown(fd, old->st_uid, old->st_gid) != 0) {
            const int groupKept = ::fchown(fd, static_cast<uid_t>(-1), old->st_gid);
            (void)groupKept;
        }
        ::fchmod(fd, keptMode(old->st_mode));
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
}

} // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& target)
{
    if (target.empty()) {
        fail("no file name", ENOENT);
        return;
    }
    if (!resolveLinks(target, path_)) {
        fail("cannot follow the link", errno);
        return;
    }
    const auto slash = path_.find_last_of('/');
    dir_ = slash == std::string::npos ? "." : (slash == 0 ? "/" : path_.substr(0, slash));
    const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    if (base.empty()) {
        fail("no file name", EISDIR);
        return;
    }
    struct stat st {};
    const bool exists = ::stat(path_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        fail("cannot replace a folder", EISDIR);
        return;
    }
    temp_ = dir_ + "/." + base + ".XXXXXX";
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        temp_.clear();
        fail("cannot create a temporary file", errno);
        return;
    }
    takeOverModeAndOwner(fd_, exists ? &st : nullptr);
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!temp_.empty())
        ::unlink(temp_.c_str());
}

void AtomicFileWriter::fail(const char* what, int err)
{
    std::lock_guard<std::mutex> lock(errorMutex_);
    if (error_.empty())
        setSystemError(&error_, what, err);
}

bool AtomicFileWriter::ok() const
{
    std::lock_guard<std::mutex> lock(errorMutex_);
    return error_.empty();
}

std::string AtomicFileWriter::error() const
{
    std::lock_guard<std::mutex> lock(errorMutex_);
    return error_;
}

bool AtomicFileWriter::writeAt(std::uint64_t offset, const char* data, std::size_t size)
{
    if (fd_ < 0)
        return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write", errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFileWriter::commit(Durability durability)
{
    if (fd_ < 0 || !ok())
        return false;
    if (durability == Durability::Synced && ::fsync(fd_) != 0) {
        fail("cannot write", errno);
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        fail("cannot write", errno);
        return false;
    }
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
        fail("cannot replace the file", errno);
        return false;
    }
    temp_.clear();
    if (durability == Durability::Synced)
        syncFolder(dir_);
    return true;
}

bool writeFileAtomically(const std::string& target, std::string_view bytes, std::string* error)
{
    if (target.empty())
        return setSystemError(error, "no file name", ENOENT);
    std::string path;
    if (!resolveLinks(target, path))
        return setSystemError(error, "cannot follow the link", errno);
    const auto slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty())
        return setSystemError(error, "no file name", EISDIR);
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return setSystemError(error, "cannot replace a folder", EISDIR);

    std::string tmpl = dir + "/." + base + ".XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // Only a folder that refuses new files sends the save to the file itself.
        if (exists && S_ISREG(st.st_mode) && (err == EACCES || err == EPERM))
            return writeInPlace(path, bytes, st, error);
        return setSystemError(error, "cannot create a temporary file", err);
    }
    takeOverModeAndOwner(fd, exists ? &st : nullptr);
    auto abandon = [&](const char* what, int err) {
        ::close(fd);
        ::unlink(tmpl.c_str());
        return setSystemError(error, what, err);
    };
    if (!writeAll(fd, bytes))
        return abandon("cannot write", errno);
    if (::fsync(fd) != 0)
        return abandon("cannot write", errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        return setSystemError(error, "cannot write", err);
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        return setSystemError(error, "cannot replace the file", err);
    }
    syncFolder(dir);
    return true;
}

} // namespace kalvor
