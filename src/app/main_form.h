#pragma once
// The main window's own commands: start-up, New Sequence, Exit, the speed
// slider, Help, and the menu entries that open the settings dialogs.
#include <string>

namespace kalvor {

struct EditorState;

// The configuration folder: $XDG_CONFIG_HOME/Kalvor, else ~/.config/Kalvor.
std::string defaultConfigDir();

void startEditor(EditorState& s);
// Closing the window or File > Exit: true when the user confirmed and the
// program should end (Off Line has been selected by then).
bool confirmExit(EditorState& s);
void newSequence(EditorState& s);
void setSpeed(EditorState& s, int value);
// These select Off Line first where the dialog needs it; the caller then
// shows the dialog.
void openLimitsDialog(EditorState& s);

const char* speedCaption(int value);

} // namespace kalvor
