#pragma once
// The first start of an installed program: there is no configuration folder
// yet (or an empty one, such as a new folder named with --config-dir), so it
// is made from the shipped demo robot, whose Comm1 is the virtual controller,
// and the program starts ready to try.
#include <string>
#include <vector>

namespace kalvor {

// The first of these folders that holds a Default.CFG; empty when none does.
std::string findDemoConfig(const std::vector<std::string>& candidates);

// When configDir is missing or an empty folder: copies Default.CFG and
// ports.ini from demoDir and makes sure Comm1 is the virtual controller. The
// copy is built in a temporary folder beside configDir and renamed into
// place, so the folder appears whole or not at all, and a failed first run
// is tried again at the next start. True when it made the folder; false when
// the folder was the user's already, or the first run failed (*error then
// says why).
bool createConfigFolder(const std::string& configDir, const std::string& demoDir, std::string* error = nullptr);

// The status line's note of a folder made by createConfigFolder.
std::string configFolderCreatedText(const std::string& configDir);
// ... and of a first run that failed.
std::string configFolderFailedText(const std::string& configDir, const std::string& error);

} // namespace kalvor
