#include "desktop/first_run.h"

#include <filesystem>

#include "desktop/ports_ini_writer.h"
#include "link/host_line.h"
#include "storage/atomic_file.h"
#include "storage/file_io.h"

namespace fs = std::filesystem;

namespace kalvor {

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
    std::error_code ec;
    if (configDir.empty() || fs::exists(fs::symlink_status(configDir, ec)))
        return false;
    if (demoDir.empty()) {
        if (error)
            *error = "no demo configuration found";
        return false;
    }
    fs::create_directories(configDir, ec);
    if (ec) {
        if (error)
            *error = ec.message();
        return false;
    }
    for (const char* name : {"Default.CFG", "ports.ini"}) {
        const fs::path from = fs::path(demoDir) / name;
        std::string bytes;
        if (!fs::exists(from, ec))
            continue;
        if (!readWholeFile(from.string(), bytes, error) ||
            !writeFileAtomically((fs::path(configDir) / name).string(), bytes, error))
            return true; // the folder exists now; start-up reports what is missing
    }
    if (portDevice(configDir, 1) != kVirtualDevice) {
        PortChoices ports;
        for (int n = 2; n <= 4; ++n)
            ports[n - 1] = portDevice(configDir, n);
        ports[0] = kVirtualDevice;
        savePortChoices(configDir, ports, error);
    }
    return true;
}

std::string configFolderCreatedText(const std::string& configDir)
{
    return "Created the configuration folder " + configDir + " with the demo robot (Comm1 is the virtual controller).";
}

} // namespace kalvor
