#include "storage/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "storage/system_error_text.h"

namespace kalvor {

namespace {

// The system's words, except for a file over the process's size limit
// (ulimit -f), where "File too large" would read as a fault of the file.
std::string reasonText(const char* what, int err)
{
    std::string text;
    if (err == EFBIG)
        text = std::string(what) + ": file too large";
    else
        setSystemError(&text, what, err);
    return text;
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

// A limit on file size (ulimit -f) is checked before the first byte, since a
// write across it fails only once part of the file is already written.
bool withinSizeLimit(std::uint64_t size)
{
    struct rlimit lim {};
    if (::getrlimit(RLIMIT_FSIZE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY || size <= lim.rlim_cur)
        return true;
    errno = EFBIG;
    return false;
}

// Takes the disk space of `size` bytes for fd without changing its length.
// A file system that cannot reserve ahead lets it pass: the writes then see
// a full disk themselves.
bool reserveSpace(int fd, std::uint64_t size)
{
    if (size == 0)
        return true;
    if (!withinSizeLimit(size))
        return false;
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0)
        return true;
    return errno == EOPNOTSUPP || errno == ENOSYS;
}

// The mode a replacement keeps: the permissions, without set-user-ID and
// set-group-ID, which must not pass to a file its new writer made.
mode_t keptMode(mode_t mode)
{
    return mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
}

// A writable file in a folder where no new file can be made: the file itself
// is rewritten. Its new length is reserved first and the whole content is at
// hand before the file is touched, so a full disk leaves the old content;
// the file is cut to its new length only once everything is written.
bool writeInPlace(const std::string& path, std::string_view bytes, std::string* error)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return setSystemError(error, "cannot write the file", errno);
    auto failed = [&](const char* what, int err) {
        ::close(fd);
        if (error)
            *error = reasonText(what, err);
        return false;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return failed("cannot write the file", errno);
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = std::string(fileKindText(st.st_mode)) + ", not a regular file";
        return false;
    }
    if (!reserveSpace(fd, bytes.size()))
        return failed("cannot write", errno);
    if (!writeAll(fd, bytes) || ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || ::fsync(fd) != 0)
        return failed("cannot write", errno);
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

// The path through which an unnamed file is given a name.
std::string procPathOf(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// A hidden name beside the target that no file has yet: ".NAME.<tag>XXXXXX".
std::string hiddenName(const WriteTarget& t, const char* tag)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        static unsigned counter = 0;
        for (unsigned char& r : random)
            r = static_cast<unsigned char>(++counter * 131u + static_cast<unsigned>(::getpid()));
    }
    std::string name = t.dir + "/." + t.base + "." + tag;
    for (unsigned char r : random)
        name += kLetters[r % (sizeof kLetters - 1)];
    return name;
}

// A name that already exists is tried again with other letters.
constexpr int kNameTries = 100;

} // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& target)
{
    std::string why;
    int err = 0;
    if (!findWriteTarget(target, target_, &why, &err)) {
        std::lock_guard<std::mutex> lock(errorMutex_);
        error_ = why;
        errno_ = err;
        return;
    }
    openTemporary(target_.exists ? &target_.st : nullptr);
}

AtomicFileWriter::~AtomicFileWriter()
{
    discardTemporary();
}

bool AtomicFileWriter::openTemporary(const struct stat* old)
{
    fd_ = ::open(target_.dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
        struct stat st {};
        if (::stat(procPathOf(fd_).c_str(), &st) == 0) {
            unnamed_ = true;
            takeOverModeAndOwner(fd_, old);
            return true;
        }
        // Without /proc the file could never be given its name.
        ::close(fd_);
    }
    // The file system has no unnamed files: a hidden one beside the target.
    temp_ = target_.dir + "/." + target_.base + ".XXXXXX";
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int err = errno;
        temp_.clear();
        folderRefused_ = target_.exists && (err == EACCES || err == EPERM);
        fail("cannot create a temporary file", err);
        return false;
    }
    hold_ = std::make_unique<TemporaryName>(temp_);
    takeOverModeAndOwner(fd_, old);
    return true;
}

void AtomicFileWriter::discardTemporary()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
    hold_.reset();
}

void AtomicFileWriter::fail(const char* what, int err)
{
    std::lock_guard<std::mutex> lock(errorMutex_);
    if (error_.empty()) {
        error_ = reasonText(what, err);
        errno_ = err;
    }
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

int AtomicFileWriter::errorNumber() const
{
    std::lock_guard<std::mutex> lock(errorMutex_);
    return errno_;
}

bool AtomicFileWriter::reserve(std::uint64_t size)
{
    if (fd_ < 0)
        return false;
    if (!reserveSpace(fd_, size)) {
        fail("cannot write", errno);
        return false;
    }
    return true;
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

// The written file gets a hidden name beside the target (an unnamed one only
// now, just before its rename) and is closed.
bool AtomicFileWriter::nameTemporary(Durability durability)
{
    if (durability == Durability::Synced && ::fsync(fd_) != 0) {
        fail("cannot write", errno);
        return false;
    }
    if (unnamed_) {
        const std::string from = procPathOf(fd_);
        for (int i = 0; i < kNameTries && temp_.empty(); ++i) {
            const std::string name = hiddenName(target_, "");
            if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                temp_ = name;
                hold_ = std::make_unique<TemporaryName>(temp_);
            } else if (errno != EEXIST) {
                fail("cannot write", errno);
                return false;
            }
        }
        if (temp_.empty()) {
            fail("cannot write", EEXIST);
            return false;
        }
        unnamed_ = false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        fail("cannot write", errno);
        return false;
    }
    return true;
}

bool AtomicFileWriter::commit(Durability durability)
{
    return commitTogether({this}, durability);
}

namespace {

// An old file kept under a second name while a group is put in place, so
// that the group can be undone.
struct Backup {
    std::string name;
    std::unique_ptr<TemporaryName> hold;
};

// A hard link to the old file: the file itself stays where it is.
Backup backUp(const WriteTarget& t)
{
    Backup b;
    if (!t.exists)
        return b;
    for (int i = 0; i < kNameTries; ++i) {
        const std::string name = hiddenName(t, "old.");
        if (::link(t.path.c_str(), name.c_str()) == 0) {
            b.name = name;
            b.hold = std::make_unique<TemporaryName>(name);
            return b;
        }
        if (errno != EEXIST)
            break;
    }
    return b; // no hard links here: this file cannot be given back
}

} // namespace

bool commitTogether(std::initializer_list<AtomicFileWriter*> files, AtomicFileWriter::Durability durability)
{
    auto abandon = [&] {
        for (AtomicFileWriter* f : files)
            f->discardTemporary();
        return false;
    };
    for (AtomicFileWriter* f : files)
        if (f->fd_ < 0 || !f->ok())
            return abandon();
    const PlacingFiles placing;
    if (!placing.allowed()) {
        for (AtomicFileWriter* f : files)
            f->fail("cannot replace the file", EINTR);
        return abandon();
    }
    for (AtomicFileWriter* f : files)
        if (!f->nameTemporary(durability))
            return abandon();

    std::vector<Backup> backups;
    if (files.size() > 1)
        for (AtomicFileWriter* f : files)
            backups.push_back(backUp(f->target_));
    std::size_t placed = 0;
    for (AtomicFileWriter* f : files) {
        if (::rename(f->temp_.c_str(), f->target_.path.c_str()) != 0) {
            f->fail("cannot replace the file", errno);
            break;
        }
        f->temp_.clear();
        f->hold_.reset();
        ++placed;
    }
    if (placed < files.size()) {
        // The files already in place go back to what they were.
        for (std::size_t i = 0; i < placed; ++i) {
            const AtomicFileWriter* f = files.begin()[i];
            if (!backups[i].name.empty() && ::rename(backups[i].name.c_str(), f->target_.path.c_str()) == 0)
                backups[i].name.clear();
            else if (!f->target_.exists)
                ::unlink(f->target_.path.c_str());
        }
    }
    for (Backup& b : backups)
        if (!b.name.empty())
            ::unlink(b.name.c_str());
    if (placed < files.size())
        return abandon();
    if (durability == AtomicFileWriter::Durability::Synced) {
        std::set<std::string> dirs;
        for (const AtomicFileWriter* f : files)
            dirs.insert(f->target_.dir);
        for (const std::string& dir : dirs)
            syncFolder(dir);
    }
    return true;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error)
{
    AtomicFileWriter file(path);
    if (!file.ok()) {
        // Only a folder that refuses new files sends the save to the file itself.
        if (file.folderRefusesNewFiles())
            return writeInPlace(file.target().path, bytes, error);
    } else if (file.writeAt(0, bytes.data(), bytes.size()) && file.commit(AtomicFileWriter::Durability::Synced)) {
        return true;
    }
    if (error)
        *error = file.error();
    return false;
}

} // namespace kalvor
