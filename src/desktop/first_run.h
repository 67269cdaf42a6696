#pragma once
// The first start of an installed program: there is no configuration folder
// yet, so it is made from the shipped demo robot, whose Comm1 is the virtual
// controller, and the program starts ready to try.
#include <string>
#include <vector>

namespace kalvor {

// The first of these folders that holds a Default.CFG; empty when none does.
std::string findDemoConfig(const std::vector<std::string>& candidates);

// When configDir does not exist: creates it, copies Default.CFG and ports.ini
// from demoDir and makes sure Comm1 is the virtual controller. True when it
// created the folder; false when the folder existed or could not be made
// (*error says why then).
bool createConfigFolder(const std::string& configDir, const std::string& demoDir, std::string* error = nullptr);

// The status line's note of a folder made by createConfigFolder.
std::string configFolderCreatedText(const std::string& configDir);

} // namespace kalvor
