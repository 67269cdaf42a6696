#pragma once
// Where a named file of the configuration folder lies.
#include <string>

namespace kalvor {

// folder/name; a name that is empty or absolute is returned as it is, and an
// empty folder leaves the name relative to the working folder.
std::string pathInFolder(const std::string& folder, const std::string& name);

} // namespace kalvor
