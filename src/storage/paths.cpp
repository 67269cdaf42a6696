/*
 * Joins a folder and a name, adding a slash only when the folder lacks a trailing one.
 */
#include "storage/paths.h"

namespace kalvor {

std::string pathInFolder(const std::string& folder, const std::string& name)
{
    if (name.empty() || name.front() == '/')
        return name;
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + name;
}

} // namespace kalvor
