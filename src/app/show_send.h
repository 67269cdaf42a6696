#pragma once
// Tools > Send Show to Board...: the show the editor's sequence makes with the
// chosen options, whether it fits the board, and the port it goes to. The
// editor's own line is closed while the upload has the board to itself.
#include <string>

#include "app/command_result.h"
#include "board/show_image.h"

namespace kalvor {

struct EditorState;

struct ShowSendPlan {
    std::string refusal; // why it cannot be sent; empty when it can
    board::ShowImage show;
    int capacity = board::kEepromStepCapacity;
    std::string capacityText; // "6 of 44 steps"
    std::string device;       // the current Comm port's device
    int baud = 9600;
    int settleMs = 2000; // boards reset when their port opens
};

ShowSendPlan planShowSend(const EditorState& s, const board::ShowOptions& options);

// Closes the editor's line so the board is alone on it; true when it was open.
bool releaseLineForBoard(EditorState& s);
// Opens it again as it was.
CommandResult restoreLineAfterBoard(EditorState& s);

} // namespace kalvor
