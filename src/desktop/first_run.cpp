#include "desktop/first_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "desktop/ports_ini_writer.h"
#include "link/host_line.h"
#include "storage/atomic_file.h"
#include "storage/file_io.h"

namespace fs = std::filesystem;

namespace kalvor {

namespace {

bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

// The folder a first run is for: missing, or a folder with nothing in it.
// A link to such a folder stands for the folder it names.
bool needsFirstRun(fs::path& dir)
{
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(dir, ec);
    if (!fs::exists(st))
        return true;
    if (fs::is_symlink(st)) {
        const fs::path target = fs::canonical(dir, ec);
        if (ec)
            return false;
        dir = target;
    }
    return fs::is_directory(dir, ec) && fs::is_empty(dir, ec) && !ec;
}

// Fills the new folder: the demo's files, then Comm1 on the virtual controller.
bool fillFromDemo(const fs::path& folder, const std::string& demoDir, std::string* error)
{
    std::error_code ec;
    for (const char* name : {"Default.CFG", "ports.ini"}) {
        const fs::path from = fs::path(demoDir) / name;
        if (!fs::exists(from, ec) && std::string(name) == "ports.ini")
            continue;
        std::string bytes, why;
        if (!readWholeFile(from.string(), bytes, &why))
            return fail(error, from.string() + ": " + why);
        if (!writeFileAtomically((folder / name).string(), bytes, &why))
            return fail(error, (folder / name).string() + ": " + why);
    }
    if (portDevice(folder.string(), 1) != kVirtualDevice) {
        PortChoices ports;
        for (int n = 2; n <= 4; ++n)
            ports[n - 1] = portDevice(folder.string(), n);
        ports[0] = kVirtualDevice;
        std::string why;
        if (!savePortChoices(folder.string(), ports, &why))
            return fail(error, (folder / "ports.ini").string() + ": " + why);
    }
    return true;
}

} // namespace

std::string findDemoConfig(const std::vector<std::string>& candidates)
{
    std::error_code ec;
    for (const auto& dir : candidates)
        if (!dir.empty() && fs::is_regular_file(fs::path(dir) / "Default.CFG", ec))
            return dir;
    return {};
}

bool createConfigFolder(const std::string& configDir, const std::string& demoDir, std::string* error)
{
    if (error)
        error->clear();
    if (configDir.empty())
        return false;
    fs::path dir = fs::absolute(fs::path(configDir)).lexically_normal();
    if (dir.filename().empty())
        dir = dir.parent_path(); // a name given with a trailing slash
    if (!needsFirstRun(dir))
        return false;
    if (demoDir.empty())
        return fail(error, "no demo configuration found");

    std::error_code ec;
    const fs::path parent = dir.parent_path();
    fs::create_directories(parent, ec);
    if (ec)
        return fail(error, parent.string() + ": " + ec.message());
    std::string tmpl = (parent / ("." + dir.filename().string() + ".new-XXXXXX")).string();
    if (!mkdtemp(tmpl.data()))
        return fail(error, parent.string() + ": " + std::strerror(errno));
    const fs::path building(tmpl);
    // The folder is the user's alone, as a folder made by mkdir would be
    // under the usual umask.
    fs::permissions(building, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
    bool ok = fillFromDemo(building, demoDir, error);
    // rename() puts a folder in place of a missing or empty one, in one step.
    if (ok && std::rename(building.c_str(), dir.c_str()) != 0)
        ok = fail(error, dir.string() + ": " + std::strerror(errno));
    if (!ok) {
        fs::remove_all(building, ec);
        return false;
    }
    if (const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

std::string configFolderCreatedText(const std::string& configDir)
{
    return "Created the configuration folder " + configDir + " with the demo robot (Comm1 is the virtual controller).";
}

std::string configFolderFailedText(const std::string& configDir, const std::string& error)
{
    return "The configuration folder " + configDir + " could not be made from the demo robot (" + error +
        "); it is tried again at the next start.";
}

} // namespace kalvor
