#pragma once
// Configuration files (.CFG): the robot's settings tables, serial settings and
// captions, as one record line of two grid text blocks.
#include <optional>
#include <string>
#include <string_view>

namespace kalvor {

struct Robot;
class StepNumbers;

struct ConfigRecord {
    std::string settings; // the settings block: 11 lines of 10 cells
    std::string captions; // the caption block: 3 empty lines, then captions 1..8
};

// Checks the settings block and parses it into `buffer`: every cell of its
// first 11 lines a number 0..32767 (an empty cell is 0), at most 500 cells a
// line. Lines may be shorter or longer than the 10 cells a configuration
// uses (a servo line without its trailing TAB); text after line 11 is ignored.
bool parseSettingsBlock(std::string_view block, StepNumbers& buffer, std::string* error = nullptr);

// Parses and checks the bytes of a whole configuration file.
std::optional<ConfigRecord> parseConfigRecord(std::string_view bytes, std::string* error = nullptr);

// Reads and checks a whole configuration file; nothing for any error.
std::optional<ConfigRecord> readConfigRecord(const std::string& path);
std::optional<ConfigRecord> readConfigRecord(const std::string& path, std::string* error);

// The bytes of a configuration file; characters Windows-1252 cannot hold
// become '?', counted in *replaced.
std::string formatConfigRecord(const ConfigRecord& record, int* replaced = nullptr);

// Copies a parsed settings block into the robot's tables: per servo row its
// via, home, lower and upper values and the five velocities, then the baud
// rate and port from the last settings column. Captions are not in it.
void takeRobotSettings(const StepNumbers& settings, Robot& robot);

} // namespace kalvor
