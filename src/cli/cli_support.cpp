/*
 * Provides helpers shared by the subcommands. fail reports an error and returns status 1, and
 * aboutFile keeps a file from being named twice in a message. outputRefusal refuses an output that
 * is not a regular file before any work starts. parseBaud checks a rate, and TerminalPrompter
 * answers the application's message boxes without a user.
 */
#include "cli/cli_support.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "app/batch_commands.h"

namespace kalvor::cli {

int fail(const std::string& message)
{
    std::cerr << "kalvor-cli: " << message << "\n";
    return 1;
}

std::string aboutFile(const std::string& what, const std::string& path, const std::string& error)
{
    // An error that already contains the path is returned as is. Otherwise the path is added in
    // front: for example, "bad header" about a.klv becomes "cannot open a.klv: bad header".
    if (error.find(path) != std::string::npos)
        return error;
    return what + " " + path + ": " + error;
}

int openFailed(const std::string& path, const CommandResult& opened)
{
    return fail(aboutFile("cannot open", path, opened.reason));
}

void repairAndTellUnknownCodes(EditorState& s)
{
    const auto changed = kalvor::repairUnknownCodes(s);
    if (!changed.empty())
        std::cerr << "kalvor-cli: interpolation codes other than 0..3 found; the In row was repaired as going On Line "
                     "does: "
                  << describeChangedCodes(changed) << "\n";
}

std::optional<std::string> outputRefusal(const std::string& path)
{
    // If stat fails, as it does for a name not yet taken, nothing is returned and the writer makes
    // the attempt itself.
    struct stat st {};
    // Through links: what would be written is what the link points to.
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return std::nullopt; // a new name, or one the writer reports on
    const char* kind = S_ISDIR(st.st_mode)    ? "a folder"
        : S_ISFIFO(st.st_mode)                ? "a FIFO"
        : S_ISCHR(st.st_mode)                 ? "a character device"
        : S_ISBLK(st.st_mode)                 ? "a block device"
        : S_ISSOCK(st.st_mode)                ? "a socket"
                                              : "not a regular file";
    return "cannot write " + path + ": it is " + kind + ", not a regular file";
}

std::optional<int> parseBaud(const std::string& text)
{
    char* end = nullptr;
    // errno is cleared so that an out-of-range ERANGE from strtol can be seen. A nonzero *end
    // means trailing characters, so "9600x" is refused. Leading spaces are skipped by strtol.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || errno || v < 50 || v > 32767)
        return std::nullopt;
    return static_cast<int>(v);
}

MsgAnswer TerminalPrompter::messageBox(const MessageBoxRequest& r)
{
    // OkCancel questions get Cancel without being printed. A box titled "Com Port Problem" is not
    // printed either, but it does take its default answer.
    if (r.buttons == MsgButtons::OkCancel)
        return MsgAnswer::Cancel;
    if (r.title != "Com Port Problem")
        std::cerr << "kalvor-cli: " << r.title << ": " << r.text << "\n";
    return r.defaultButton;
}

} // namespace kalvor::cli
