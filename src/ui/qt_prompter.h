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

class QtClipboard : public Clipboard {
public:
    void clear() override;
    void setText(const std::string& text) override;
    std::string text() override;
};

// "Kalvor files|*.KLV|All files|*.*" as Qt name filters.
QStringList qtNameFilters(const std::string& filter);

} // namespace kalvor::ui
