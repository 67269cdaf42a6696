#pragma once
// Message boxes, file dialogs and the clipboard on Qt.
#include <QWidget>

#include "app/prompter.h"

namespace kalvor::ui {

class QtPrompter : public Prompter {
public:
    explicit QtPrompter(QWidget* parent) : parent_(parent) {}
    MsgAnswer messageBox(const MessageBoxRequest& request) override;
    std::optional<std::string> openFile(const FileDialogRequest& request) override;
    std::optional<std::string> saveFile(const FileDialogRequest& request) override;

private:
    std::optional<std::string> fileDialog(const FileDialogRequest& request, bool save);
    QWidget* owner() const;
    QWidget* parent_;
};

// While one lives, the prompter's boxes and dialogs belong to `window` (a
// tool window asking from its own menu), so that the window manager keeps
// that window in front rather than the main one.
class DialogOwner {
public:
    explicit DialogOwner(QWidget* window);
    ~DialogOwner();
    DialogOwner(const DialogOwner&) = delete;
    DialogOwner& operator=(const DialogOwner&) = delete;

private:
    QWidget* previous_;
};

class QtClipboard : public Clipboard {
public:
    void clear() override;
    void setText(const std::string& text) override;
    std::string text() override;
};

// "Kalvor files|*.KLV|All files|*.*" as Qt name filters.
QStringList qtNameFilters(const std::string& filter);

} // namespace kalvor::ui
