/*
 * Loads the Markdown user guide from the program's Qt resources and shows it in its own top-level
 * browser window.
 */
#include "ui/help_window.h"

#include <QFile>

namespace kalvor::ui {

QString userGuideText()
{
    QFile guide(QStringLiteral(":/kalvor/user-guide.md"));
    // If the resource cannot be opened, a short placeholder page is shown instead.
    if (!guide.open(QIODevice::ReadOnly))
        return QStringLiteral("# Kalvor 2.0\n\nThe user guide is missing from this build.");
    return QString::fromUtf8(guide.readAll());
}

HelpWindow::HelpWindow(QWidget* parent) : QTextBrowser(parent)
{
    setObjectName("helpWindow");
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Kalvor 2.0 - User guide"));
    setOpenExternalLinks(true);
    setMarkdown(userGuideText());
    resize(720, 640);
}

} // namespace kalvor::ui
