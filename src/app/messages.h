#pragma once
// A message box with only an Ok button.
#include <string>

#include "app/prompter.h"

namespace kalvor {

struct EditorState;

// Shown only where a prompter answers; kalvor-cli has none.
void showMessage(EditorState& s, MsgIcon icon, const std::string& title, const std::string& text);

} // namespace kalvor
