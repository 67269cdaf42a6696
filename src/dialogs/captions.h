#pragma once
// The servo captions dialog: eight caption boxes, each mirrored on a label
// beside it, OK and Cancel. OK stores the captions and shows them on the main
// window's position-bar labels and in column 0 of the sequence grid.
#include <array>
#include <string>

namespace kalvor {

struct Session;

struct CaptionsDialog {
    std::string title;
    std::array<std::string, 8> txtCaption;
    std::array<std::string, 8> lblMove;
    bool closed = false;
    bool accepted = false;
};

std::string captionsTitle(const std::string& configFileName);

// Form_Load: a fresh dialog showing CaptionTable.
CaptionsDialog loadCaptionsDialog(const Session& s);

// A box's text changed: it is kept free of what a configuration file cannot
// store (double quotes, TAB, CR, LF), and the label beside it follows. Returns
// the text the box must show.
std::string txtCaption_Change(CaptionsDialog& d, int index, const std::string& text);

// CaptionTable into the main window: labels of the position bars and servo
// rows of grid column 0; the grid's current column ends on ServoColumn.
void applyCaptions(Session& s);

void cmdOK_Click(Session& s, CaptionsDialog& d);
void cmdCancel_Click(CaptionsDialog& d);

} // namespace kalvor
