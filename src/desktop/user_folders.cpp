/*
 * Finds the folders that file dialogs start in. documentsFolder tries XDG_DOCUMENTS_DIR, then the
 * entry in user-dirs.dirs, and falls back to HOME. firstExistingFolder returns the first candidate
 * that is an existing directory.
 */
#include "desktop/user_folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace kalvor {

namespace {

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    // An unset variable reads as empty, which isFolder rejects.
    return v ? v : "";
}

bool isFolder(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" as xdg-user-dirs writes it: a quoted
// path, absolute or starting with $HOME.
std::string documentsFromUserDirs(const std::string& home)
{
    std::string configHome = env("XDG_CONFIG_HOME");
    if (configHome.empty())
        configHome = home + "/.config";
    std::ifstream in(configHome + "/user-dirs.dirs");
    const std::string key = "XDG_DOCUMENTS_DIR=";
    // The first line with the key decides; a file that cannot be opened gives no lines.
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With HOME=/home/a, "$HOME/Documents" becomes "/home/a/Documents".
        if (value.rfind("$HOME", 0) == 0)
            value = home + value.substr(5);
        // A value that is still relative is ignored.
        return value.empty() || value.front() != '/' ? std::string() : value;
    }
    return {};
}

} // namespace

std::string documentsFolder()
{
    const std::string home = env("HOME");
    if (const std::string fromEnv = env("XDG_DOCUMENTS_DIR"); isFolder(fromEnv))
        return fromEnv;
    if (const std::string fromFile = documentsFromUserDirs(home); isFolder(fromFile))
        return fromFile;
    // With HOME unset this is empty.
    return home;
}

std::string firstExistingFolder(const std::vector<std::string>& candidates)
{
    for (const std::string& c : candidates)
        if (isFolder(c))
            return c;
    return {};
}

} // namespace kalvor
