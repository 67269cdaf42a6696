#include "ui/plain_text.h"

#include <QLabel>
#include <QTextDocument>

namespace kalvor::ui {

QString fromCore(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString plainToolTip(const QString& text)
{
    if (text.isEmpty())
        return {}; // no tooltip at all rather than an empty box
    // White space as typed: two blanks in a caption stay two.
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

void showPlainText(QLabel* label)
{
    label->setTextFormat(Qt::PlainText);
}

} // namespace kalvor::ui
