#pragma once
// The configuration commands: Import configuration, Save configuration and
// Save configuration as..., between the robot's tables and a configuration
// file's record.
#include <optional>
#include <string>

#include "app/command_result.h"
#include "robot/robot.h"
#include "storage/config_file.h"

namespace kalvor {

struct EditorState;
struct FileDialogRequest;

// Lays the configuration into eleven new columns at the right end of the grid
// and selects the settings block. The caller removes the columns.
void putConfigurationInSpareColumns(EditorState& s);

// Applies a configuration to the tables, the captions and the port, ending by
// opening the port. Throws std::exception for an error it does not handle;
// a settings block that does not read whole throws before anything changes.
void applyConfiguration(EditorState& s, const std::string& textData, const std::string& textData2);

// The configuration file's record of a robot, as Save Configuration writes it.
ConfigRecord configurationRecordOf(const Robot& robot);
// The robot a configuration file gives; nothing when it cannot be used.
std::optional<Robot> robotOfConfigurationFile(const std::string& path);

FileDialogRequest importConfigDialog();
FileDialogRequest saveConfigDialog();

// Import configuration on a chosen path. Failure: "Error getting
// configuration."; a file that does not read whole changes nothing.
CommandResult importConfiguration(EditorState& s, const std::string& path);

// Save configuration as... on a chosen path, through a temporary file.
// Failure: "Data not saved." and the old file stays as it was.
CommandResult saveConfigurationTo(EditorState& s, const std::string& path, int* replaced = nullptr);

CommandResult askAndImportConfiguration(EditorState& s);
CommandResult saveConfiguration(EditorState& s);
CommandResult saveConfigurationAs(EditorState& s);
// The same with the dialog offering `offered` (its folder and name).
CommandResult saveConfigurationAsOffering(EditorState& s, const std::string& offered);
// The configuration file in use, as a path.
std::string configurationInUse(const EditorState& s);

} // namespace kalvor
