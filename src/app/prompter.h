#pragma once
// Message boxes and file dialogs, asked for by the core and answered by the
// widget layer (or a script in tests).
#include <optional>
#include <string>

namespace kalvor {

enum class MsgIcon { None, Information, Exclamation, Critical, Question };
enum class MsgButtons { Ok, OkCancel, SaveDiscardCancel, RestoreDiscard };
enum class MsgAnswer { Ok, Cancel, Save, Discard, Restore };

struct MessageBoxRequest {
    MsgIcon icon = MsgIcon::None;
    std::string title;
    std::string text;
    MsgButtons buttons = MsgButtons::Ok;
    MsgAnswer defaultButton = MsgAnswer::Ok;
};

struct FileDialogRequest {
    std::string title;
    // Pairs in the "Description|pattern|Description|pattern" form.
    std::string filter;
    int filterIndex = 1;    // 1-based preselected entry
    std::string defaultExt; // without the point; empty for none
    bool confirmOverwrite = false;
    std::string startFolder; // where the dialog opens; empty: the platform's choice
    std::string fileName;    // the name a save dialog offers; empty for none
};

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual MsgAnswer messageBox(const MessageBoxRequest& request) = 0;
    // A chosen path, or nothing for Cancel.
    virtual std::optional<std::string> openFile(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> saveFile(const FileDialogRequest& request) = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void clear() = 0;
    virtual void setText(const std::string& text) = 0;
    virtual std::string text() = 0;
};

} // namespace kalvor
