#pragma once
// The user guide, shipped inside the program and shown in its own window.
#include <QTextBrowser>

namespace kalvor::ui {

class HelpWindow : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);
};

// The guide's Markdown text.
QString userGuideText();

} // namespace kalvor::ui
