/*
 * Decides which file a save will replace: the given name with any chain of symbolic links
 * followed, split into folder and name, and checked to be a regular file or not there yet.
 * findWriteTarget runs resolveLinks first and then one stat of the result. Each refusal goes
 * through refused, which fills the optional text and error number and returns false so that the
 * caller can return it directly. namesAFolder and fileKindText let callers check a name or
 * describe a file type.
 */
#include "storage/write_target.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

#include "storage/system_error_text.h"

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
    // Up to 40 links are followed; a path that is still a link after the 40th hop breaks out and
    // fails with ELOOP.
    for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
        struct stat st {};
        // A name that does not exist or is not a link ends the walk with the path reached so far,
        // so a dangling link yields the missing file it points to.
        if (::lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        if (hops == kMaxLinkHops)
            break;
        const ssize_t n = ::readlink(resolved.c_str(), buf, sizeof buf - 1);
        if (n < 0)
            return true;
        std::string target(buf, static_cast<std::size_t>(n));
        // A relative target is taken from the link's folder: link a/b/cfg pointing to x.cfg
        // becomes a/b/x.cfg.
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

bool refused(std::string* error, int* err, const std::string& why, int code)
{
    if (err)
        *err = code;
    if (error)
        *error = why;
    return false;
}

std::string lastPart(const std::string& name)
{
    const auto slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace

const char* fileKindText(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISLNK(mode))
        return "a symbolic link";
    return "not a regular file";
}

bool namesAFolder(const std::string& name)
{
    const std::string last = lastPart(name);
    if (last.empty() || last == "." || last == "..")
        return true;
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool findWriteTarget(const std::string& given, WriteTarget& out, std::string* error, int* err)
{
    if (given.empty())
        return refused(error, err, "no file name", ENOENT);
    if (!resolveLinks(given, out.path)) {
        const int e = errno;
        std::string why;
        setSystemError(&why, "cannot follow the link", e);
        return refused(error, err, why, e);
    }
    const auto slash = out.path.find_last_of('/');
    // For example notes.txt gives dir ".", /notes.txt gives "/", and a/b/notes.txt gives "a/b".
    out.dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : out.path.substr(0, slash));
    out.base = lastPart(out.path);
    out.exists = ::stat(out.path.c_str(), &out.st) == 0;
    const bool folderName = out.base.empty() || out.base == "." || out.base == "..";
    if (folderName && !out.exists)
        return refused(error, err, "no file name", EISDIR);
    // An existing folder name is reported as a folder from its name alone; the error number is
    // EISDIR for a folder and EINVAL for any other kind.
    if (out.exists && (folderName || !S_ISREG(out.st.st_mode))) {
        std::string why = fileKindText(folderName ? S_IFDIR : out.st.st_mode);
        if (out.path != given)
            why = "a link to " + out.path + ", " + why;
        return refused(error, err, why + ", not a regular file", S_ISDIR(out.st.st_mode) ? EISDIR : EINVAL);
    }
    return true;
}

} // namespace kalvor
