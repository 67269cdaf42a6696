/*
 * Records each request, then answers with the next scripted reply from the front of its queue;
 * once that queue is empty, message boxes answer their default button and file dialogs return no
 * path.
 */
#include "support/scripted_prompter.h"

namespace kalvor::test {

MsgAnswer ScriptedPrompter::messageBox(const MessageBoxRequest& request)
{
    boxes.push_back(request);
    if (answers.empty())
        return request.defaultButton;
    const MsgAnswer a = answers.front();
    answers.pop_front();
    return a;
}

std::optional<std::string> ScriptedPrompter::openFile(const FileDialogRequest& request)
{
    dialogs.push_back(request);
    if (paths.empty())
        return std::nullopt;
    auto p = paths.front();
    paths.pop_front();
    return p;
}

std::optional<std::string> ScriptedPrompter::saveFile(const FileDialogRequest& request)
{
    // Save dialogs share the open dialogs' record and path queue, so a test scripts both kinds in
    // one combined order.
    return openFile(request);
}

std::vector<std::string> ScriptedPrompter::texts() const
{
    std::vector<std::string> out;
    for (const auto& b : boxes)
        out.push_back(b.text);
    return out;
}

} // namespace kalvor::test
