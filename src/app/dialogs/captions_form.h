#pragma once
// The servo captions dialog: eight caption boxes, each mirrored on a label
// beside it, OK and Cancel. OK stores the captions and shows them on the main
// window's position-bar labels and in column 0 of the sequence grid.
#include <array>
#include <string>

namespace kalvor {

struct EditorState;

struct CaptionsForm {
    std::string title;
    std::array<std::string, 8> captions;
    std::array<std::string, 8> servoLabels;
    bool closed = false;
    bool accepted = false;
};

std::string captionsTitle(const std::string& configFileName);

// Opening the dialog: a fresh dialog showing the servos' captions.
CaptionsForm loadCaptionsForm(const EditorState& s);

// A box's text changed: it is kept free of what a configuration file cannot
// store (double quotes, TAB, CR, LF), and the label beside it follows. Returns
// the text the box must show.
std::string editCaption(CaptionsForm& d, int index, const std::string& text);

// The captions into the main window: labels of the position bars and servo
// rows of grid column 0; the grid's current column ends on servosAtColumn.
void applyCaptions(EditorState& s);

void acceptCaptions(EditorState& s, CaptionsForm& d);
void cancelCaptions(CaptionsForm& d);

} // namespace kalvor
