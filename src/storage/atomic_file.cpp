#include "storage/atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvor {

namespace {

bool setError(std::string* error, const std::string& what, int err)
{
    if (error)
        *error = what + ": " + std::strerror(err);
    return false;
}

// The file a symbolic link leads to, so that saving through a link keeps the
// link; the path itself for anything else.
std::string resolveLinks(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char buf[PATH_MAX];
    std::string current = path;
    for (int hops = 0; hops < 16; ++hops) {
        const ssize_t n = ::readlink(current.c_str(), buf, sizeof buf - 1);
        if (n < 0)
            return current;
        std::string target(buf, static_cast<std::size_t>(n));
        if (target.empty() || target.front() != '/') {
            const auto slash = current.find_last_of('/');
            if (slash != std::string::npos)
                target = current.substr(0, slash + 1) + target;
        }
        current = target;
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
    }
    return current;
}

void syncFolder(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& target)
{
    if (target.empty()) {
        fail("no file name", ENOENT);
        return;
    }
    path_ = resolveLinks(target);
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
    // Keep the permissions an existing file had; new files get the usual 0666 & ~umask.
    if (exists) {
        ::fchmod(fd_, st.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
    }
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
        setError(&error_, what, err);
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
    AtomicFileWriter file(target);
    const bool ok = file.writeAt(0, bytes.data(), bytes.size()) && file.commit(AtomicFileWriter::Durability::Synced);
    if (!ok && error)
        *error = file.error();
    return ok;
}

bool readWholeFile(const std::string& path, std::string& bytes, std::string* error, std::size_t maxSize)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return setError(error, "cannot open " + path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return setError(error, "cannot read " + path, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return setError(error, path + " is not a file", S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    if (static_cast<std::size_t>(st.st_size) > maxSize) {
        ::close(fd);
        return setError(error, path + " is too large", EFBIG);
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return setError(error, "cannot read " + path, err);
        }
        if (n == 0)
            break;
        if (out.size() + static_cast<std::size_t>(n) > maxSize) {
            ::close(fd);
            return setError(error, path + " is too large", EFBIG);
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    bytes = std::move(out);
    return true;
}

bool readWholeFile(const std::string& path, std::string& bytes)
{
    return readWholeFile(path, bytes, nullptr);
}

} // namespace kalvor
