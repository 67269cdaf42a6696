#pragma once
// No unsaved work lost without a question: New Sequence, Open Data and Exit
// first offer to save the sequence; New Sequence, Import configuration and
// Exit the robot configuration. The file commands keep the history in step
// (opening a file or importing a configuration starts a fresh one, saving
// marks the saved state). With nothing unsaved each command is the plain one.
#include <string>

#include "app/command_result.h"

namespace kalvor {

struct EditorState;

// The question, naming the file (or saying the sequence has none).
std::string saveChangesQuestion(const EditorState& s);

// With unsaved changes asks Save, Discard or Cancel. Save saves as Save Data
// does (Save Data As for an untitled sequence). True when the caller may go
// on: nothing was unsaved, the user discarded it, or the save succeeded.
bool settleUnsavedWork(EditorState& s);

std::string saveConfigurationQuestion(const EditorState& s);
// The same for the robot configuration. Save goes through Save Configuration
// where that entry is enabled, else through Save configuration as... with
// the file in use offered.
bool settleUnsavedConfiguration(EditorState& s);

void newSequenceCommand(EditorState& s);
void openDataCommand(EditorState& s);
// A file dropped on the window, chosen in Recent Files or named on the
// command line.
// Fails without a status of its own when the user kept the unsaved work.
CommandResult openDataPathCommand(EditorState& s, const std::string& path);
void importConfigCommand(EditorState& s);
CommandResult importConfigPathCommand(EditorState& s, const std::string& path);
CommandResult saveDataCommand(EditorState& s);
CommandResult saveDataAsCommand(EditorState& s);

// File > Exit and closing the window: true when the program should end
// (Off Line has been selected by then). Unsaved changes bring the save
// questions (sequence, then configuration) in place of "Do you want to Quit?".
bool exitCommand(EditorState& s);
// The user already chose to quit (while a motion ran): only the save
// question remains. True when the program should end.
bool quitAfterConfirmation(EditorState& s);

} // namespace kalvor
