/*
 * Gives a tool window a menu entry that shows it again: delete-on-close is turned off, and through
 * a guarded pointer the entry restores, raises and activates the window while it still exists.
 */
#include "ui/tool_windows.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace kalvor::ui {

void bringToFront(QWidget* window)
{
    // A minimised window needs showNormal, because show() alone leaves it minimised.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

QAction* addToolWindowEntry(QMenu* menu, QWidget* window, const QString& text, const QString& objectName)
{
    // Closing must not destroy the window the entry brings back.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    QAction* entry = menu->addAction(text);
    entry->setObjectName(objectName);
    QPointer<QWidget> target(window);
    QObject::connect(entry, &QAction::triggered, menu, [target] {
        if (target)
            bringToFront(target);
    });
    return entry;
}

} // namespace kalvor::ui
