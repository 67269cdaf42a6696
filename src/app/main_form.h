#pragma once
// The main window's own commands: start-up, New Sequence, Exit, the speed
// slider, Help, and the menu entries that open the settings dialogs.
#include <string>

namespace kalvor {

struct Session;

// The configuration folder: $XDG_CONFIG_HOME/Kalvor, else ~/.config/Kalvor.
std::string defaultConfigDir();

void Form_Load(Session& s);
// Closing the window or File > Exit: true when the user confirmed and the
// program should end (Off Line has been selected by then).
bool mnuExit_Click(Session& s);
void mnuNew_Click(Session& s);
void sldSpeed_Change(Session& s, int value);
void mnuContents_Click(Session& s);
// These select Off Line first where the dialog needs it; the caller then
// shows the dialog.
void mnuLimits_Click(Session& s);

const char* speedCaption(int value);

} // namespace kalvor
