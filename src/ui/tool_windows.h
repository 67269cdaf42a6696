#pragma once
// Tool windows beside the main window (the virtual controller's board and
// the like): an entry of the Window menu brings each back. Closing such a
// window only hides it, so the entry can show it again as it was.
#include <QString>

class QAction;
class QMenu;
class QWidget;

namespace kalvor::ui {

// Adds an entry to `menu` that shows, raises and activates `window`.
QAction* addToolWindowEntry(QMenu* menu, QWidget* window, const QString& text, const QString& objectName);

// Shows a hidden or minimised window and brings it to the front.
void bringToFront(QWidget* window);

} // namespace kalvor::ui
