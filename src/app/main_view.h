#pragma once
// What the main window shows, as plain data. The widget layer renders this
// after every event it forwards; the core never touches a widget.
#include <array>
#include <string>

namespace kalvor {

struct ControlState {
    bool enabled = true;
    bool checked = false;
};

enum class BarColour { White, LightGreen, LightRed };

// Where the keyboard focus should go next; the widget layer applies it and
// resets it to None.
enum class FocusTarget { None, Grid, TxtdT, Bar };

inline constexpr const char* kMainTitle = "Kalvor 2.0 - SSC Data Sending Environment";

struct MainView {
    std::string title = kMainTitle;
    std::string status; // first panel of the status bar
    std::string txtdT;
    std::string txtInfo;
    double progress = 0; // ProgressBar1, 0..100
    int sldSpeed = 3;
    std::string lblSpeed = "Speed: Medium";

    // Buttons
    ControlState cmdAutotime, cmdGoFirst, cmdHome, cmdPlayOne, cmdPlay;

    // File
    ControlState mnuNew, mnuOpen, mnuSave{false}, mnuSaveAs, mnuExport_ASCII;
    ControlState mnuImp_Config, mnuSVConfig{false}, SV_Config, mnuExit;
    // Edit
    ControlState mnuCut, mnuCopy, mnuPasteOvr, mnuPasteIns, mnuInsert, mnuDelete;
    ControlState mnuBkspace, mnuSelectAll;
    // Tools
    ControlState mnuPlay, mnuPlayOne;
    std::array<ControlState, 4> mnuInterp{}; // index 1..3
    // Configuration
    ControlState mnuBaudrate_2400, mnuBaudrate_9600;
    std::array<ControlState, 5> mnuComm{}; // index 1..4
    ControlState mnuLimits, mnuHome, mnuSpeed, mnuServoCapt;
    // Help
    ControlState mnuContents, mnuAbout;

    // Position bars and their labels, index 0..7.
    std::array<BarColour, 8> barColour{};
    std::array<std::string, 8> lblMove{"1", "2", "3", "4", "5", "6", "7", "8"};

    FocusTarget focus = FocusTarget::None;
    int focusBar = 0;

    // Set when the user confirmed Exit: the program ends.
    bool quitRequested = false;
};

} // namespace kalvor
