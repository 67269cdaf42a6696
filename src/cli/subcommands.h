#pragma once
// Every kalvor-cli subcommand, each in its own file.
#include "cli/subcommand.h"

namespace kalvor::cli {

Subcommand addExportCommand(CLI::App& root);
Subcommand addPlayCommand(CLI::App& root);
Subcommand addSimulateCommand(CLI::App& root);
Subcommand addPortsCommand(CLI::App& root);
Subcommand addPlotCommand(CLI::App& root);
Subcommand addSoundCommand(CLI::App& root);
Subcommand addBoardSendCommand(CLI::App& root);
Subcommand addBoardImageCommand(CLI::App& root);

} // namespace kalvor::cli
