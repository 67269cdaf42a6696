/*
 * Shows an Ok-only message box through the prompter; with no prompter, nothing is shown.
 */
#include "app/messages.h"

#include "app/editor_state.h"

namespace kalvor {

void showMessage(EditorState& s, MsgIcon icon, const std::string& title, const std::string& text)
{
    if (s.prompter)
        s.prompter->messageBox({icon, title, text, MsgButtons::Ok, MsgAnswer::Ok});
}

} // namespace kalvor
