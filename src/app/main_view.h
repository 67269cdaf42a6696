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
enum class FocusTarget { None, Grid, StepTimeBox, Bar };

inline constexpr const char* kMainTitle = "Kalvor 2.0 - SSC Data Sending Environment";

struct MainView {
    std::string title = kMainTitle;
    std::string status; // first panel of the status bar
    std::string stepTimeText;
    std::string notes;
    double progress = 0; // the progress bar, 0..100
    int speed = 3;
    std::string speedCaption = "Speed: Medium";

    // Buttons
    ControlState autotimeButton, goToFirstColumnButton, homeServosButton, playOneStepButton, playButton;

    // File
    ControlState newSequenceAction, openDataAction, saveDataAction{false}, saveDataAsAction, exportAsciiAction;
    ControlState importConfigurationAction, saveConfigurationAction{false}, saveConfigurationAsAction, exitAction;
    // Edit
    ControlState cutColumnsAction, copyCellsAction, pasteOverwritingAction, pasteInsertingAction, insertColumnAction,
        deleteColumnsAction;
    ControlState backspaceColumnAction, selectAllAction;
    // Tools
    ControlState playAction, playOneStepAction;
    // Checked: Play all Sequence repeats until a stop.
    ControlState loopAction;
    std::array<ControlState, 4> interpolationActions{}; // index 1..3
    // Configuration
    ControlState baud2400Action, baud9600Action;
    std::array<ControlState, 5> commPortActions{}; // index 1..4
    ControlState limitsAction, homePositionsAction, servoSpeedsAction, servoCaptionsAction;
    // Help
    ControlState helpContentsAction, aboutAction;

    // Position bars and their labels, index 0..7.
    std::array<BarColour, 8> barColour{};
    std::array<std::string, 8> servoLabels{"1", "2", "3", "4", "5", "6", "7", "8"};

    FocusTarget focus = FocusTarget::None;
    int focusBar = 0;

    // The data file last opened or saved, and how many opens and saves there
    // have been: File > Recent Files puts it on top whenever the count moves.
    std::string dataFileInUse;
    int dataFileUses = 0;

    // Set when the user confirmed Exit: the program ends.
    bool quitRequested = false;
};

} // namespace kalvor
