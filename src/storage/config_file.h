#pragma once
// Configuration files: the robot's settings tables, serial settings and captions.
#include <optional>
#include <string>

namespace kalvor {

struct Session;

struct ConfigRecord {
    std::string settings; // the settings block
    std::string captions; // the caption block
};

// Reads and checks a whole configuration file; nothing for any error.
std::optional<ConfigRecord> readConfigRecord(const std::string& path);

// Applies a configuration to the tables, the captions and the port, ending by
// opening the port. Throws std::exception for an error it does not handle.
void GetConfig(Session& s, const std::string& textData, const std::string& textData2);

} // namespace kalvor
