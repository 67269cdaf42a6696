#include "ui/trajectory_toolbar.h"

#include <QAction>
#include <QLayout>
#include <QToolBar>

#include "ui/main_window.h"
#include "ui/trajectory_window.h"

namespace kalvor::ui {

void addPlayToolBar(MainWindow& main, TrajectoryWindow& window)
{
    auto* bar = new QToolBar(QStringLiteral("Play"), &window);
    bar->setObjectName(QStringLiteral("trajectoryPlayToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const char* name : {"playFromCurrentStepAction", "loopAction"})
        if (auto* a = main.findChild<QAction*>(QString::fromLatin1(name)))
            bar->addAction(a); // its shortcut now works in this window too
    if (auto* box = qobject_cast<QBoxLayout*>(window.layout()))
        box->insertWidget(0, bar);
}

} // namespace kalvor::ui
