#pragma once
// Texts that come from files or from the user (captions, paths, notes) are
// shown as they are. Qt takes a text that merely looks like markup ("<h1>",
// "<img src=...>") as rich text in labels and tooltips, which would draw
// headings or load local images named by a configuration file.
#include <QString>
#include <string>

class QLabel;

namespace kalvor::ui {

// The whole UTF-8 text, NUL bytes included.
QString fromCore(const std::string& text);

// A tooltip that shows `text` literally: tooltips have no text format of
// their own, so the text is escaped into a rich text that renders as itself.
QString plainToolTip(const QString& text);

// Makes the label show its text literally, whatever it holds.
void showPlainText(QLabel* label);

} // namespace kalvor::ui
