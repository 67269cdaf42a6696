#pragma once
// A prompter that answers from a script and records every question, so tests
// can check the exact message boxes and dialogs a command shows.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/prompter.h"

namespace kalvor::test {

class ScriptedPrompter : public Prompter {
public:
    // Answers are taken in order; with none left, message boxes answer their
    // default button and file dialogs Cancel.
    std::deque<MsgAnswer> answers;
    std::deque<std::optional<std::string>> paths;

    std::vector<MessageBoxRequest> boxes;
    std::vector<FileDialogRequest> dialogs;

    MsgAnswer messageBox(const MessageBoxRequest& request) override;
    std::optional<std::string> openFile(const FileDialogRequest& request) override;
    std::optional<std::string> saveFile(const FileDialogRequest& request) override;

    // Texts of the message boxes shown so far.
    std::vector<std::string> texts() const;
};

class MemoryClipboard : public Clipboard {
public:
    std::string content;
    void clear() override { content.clear(); }
    void setText(const std::string& text) override { content = text; }
    std::string text() override { return content; }
};

} // namespace kalvor::test
