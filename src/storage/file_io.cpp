/*
 * Reads a whole regular file into a string with POSIX calls and refuses anything else or anything
 * over maxSize. Every failure path closes the descriptor first.
 */
#include "storage/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "storage/system_error_text.h"

namespace kalvor {

bool readWholeFile(const std::string& path, std::string& bytes, std::string* error, std::size_t maxSize)
{
    // O_NONBLOCK keeps opening a FIFO from waiting for a writer before the type check refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return setSystemError(error, "cannot open " + path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return setSystemError(error, "cannot read " + path, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return setSystemError(error, path + " is not a file", S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    // The size reported by fstat is only a first check; the loop checks again, since the file may
    // grow while it is read.
    if (static_cast<std::size_t>(st.st_size) > maxSize) {
        ::close(fd);
        return setSystemError(error, path + " is too large", EFBIG);
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            // A read interrupted by a signal is retried; any other error ends the read.
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return setSystemError(error, "cannot read " + path, err);
        }
        if (n == 0)
            break;
        if (out.size() + static_cast<std::size_t>(n) > maxSize) {
            ::close(fd);
            return setSystemError(error, path + " is too large", EFBIG);
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // bytes changes only here, so a failure leaves the caller's string as it was.
    bytes = std::move(out);
    return true;
}

bool readWholeFile(const std::string& path, std::string& bytes)
{
    return readWholeFile(path, bytes, nullptr);
}

} // namespace kalvor
