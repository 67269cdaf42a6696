#pragma once
// The Limits, Home and Velocity dialogs: a nine-row settings grid (header row,
// servos 1..8) over one of the settings tables, with Copy, Paste, Help, OK and
// Cancel. The dialog's state is plain data; the widget layer draws it and
// forwards keys, clicks and buttons to the functions below.
#include <array>
#include <cstdint>
#include <string>

#include "robot/robot.h"
#include "app/editor_grid.h"

namespace kalvor {

struct EditorState;

enum class SettingsKind { Limits, Home, Velocity };

inline constexpr int kSettingsRows = 9; // header row + servos 1..8
inline constexpr int kSettingsMax = 255;
inline constexpr const char* kMaxValueText = "The maximum value is 255";
inline constexpr const char* kLimitsErrorList = "Error on line(s) :";
inline constexpr const char* kLimitsOrder = "Upper limit must be greater than lower limit";
inline constexpr const char* kMaxSpeedText = "You should enter a max speed value. Adopted .20 sec/60 deg.";
inline constexpr const char* kConfirmText = "Please click OK again to confirm data";
// Title of the message boxes that name none of their own.
inline constexpr const char* kUntitledBox = "Kalvor 2.0";

struct SettingsForm {
    SettingsKind kind = SettingsKind::Limits;
    EditorGrid grid{kSettingsRows, 3};
    std::string title;
    // The servos' settings when the dialog opened (Limits: Cancel puts the
    // limits back).
    std::array<ServoSettings, 8> servosAtLoad{};
    // Set by an accepted OK or by Cancel: the widget layer then closes.
    bool closed = false;
    bool accepted = false;
};

// Pieces of the layout that the dialogs share.
std::string settingsTitle(SettingsKind kind, const std::string& configFileName);
int settingsGridCols(SettingsKind kind); // label column included
int settingsGridWidthTwips(SettingsKind kind);
int settingsColumnWidthTwips(SettingsKind kind); // every column alike
const char* settingsInstructions(SettingsKind kind);

// Opening the dialog: a fresh dialog showing the kind's table.
SettingsForm loadSettingsForm(const EditorState& s, SettingsKind kind);

// The number a settings cell stands for: "0" in front, an empty cell is 0.
// Line feeds from pasted text are skipped; a text that still is no number
// (a pasted "1.2.3") counts as 0.
double settingsCellNumber(const std::string& text);

// Limits and Home: caps the current cell at 255 (with the error box) and
// writes it back as integer text.
void checkSettingsCell(EditorState& s, SettingsForm& d);

// Key handlers, by the grid's key codes (Limits, Home) or character codes
// (Velocity).
void settingsKeyDown(EditorState& s, SettingsForm& d, int keyCode);
void settingsCharTyped(EditorState& s, SettingsForm& d, int charCode);

// A key as the whole grid control handles it: the dialog's handler, then the
// grid's own move of the current cell for the arrow keys. Takes key codes
// for every kind; the Velocity grid gets the character a key types.
void settingsGridKeyPress(EditorState& s, SettingsForm& d, int keyCode);
// A click on a data cell makes it current and selected alone; dragging
// extends the selection from the current cell. Fixed cells are ignored.
void settingsGridClick(SettingsForm& d, int row, int col);
void settingsGridDragTo(SettingsForm& d, int row, int col);

void copySettingsCells(EditorState& s, SettingsForm& d);
void pasteSettingsCells(EditorState& s, SettingsForm& d);
void showSettingsHelp(EditorState& s, const SettingsForm& d);
void acceptSettings(EditorState& s, SettingsForm& d);
void cancelSettings(EditorState& s, SettingsForm& d);

} // namespace kalvor
