/*
 * Creates the Record Take action, places it in the Tools menu and, if that toolbar exists, the
 * trajectory toolbar, and keeps it enabled only while a take can start. A finished take is handed
 * back to the window through keepTake.
 */
#include "ui/record_take_action.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

#include "app/editor_state.h"
#include "app/edit_history.h"
#include "ui/live_controls_dialog.h"
#include "ui/main_window.h"

namespace kalvor::ui {

QAction* installRecordTake(MainWindow& window, TakeRecorderHooks hooks, QSettings* settings)
{
    auto* a = new QAction(QStringLiteral("Record Take"), &window);
    a->setObjectName("recordTakeAction");
    a->setShortcut(QKeySequence("Ctrl+R"));
    a->setToolTip("Record the live controls, after a count-in, until Stop (Ctrl+R)");
    window.toolsMenu()->addSeparator();
    window.toolsMenu()->addAction(a);
    // The only toolbar is the Trajectories window's: the take is watched there.
    if (auto* bar = window.findChild<QToolBar*>(QStringLiteral("trajectoryPlayToolBar")))
        bar->addAction(a);
    // The action is disabled when there is no available hook, when the window is busy, or when the
    // hook reports false. The lambda runs again on every refreshed signal.
    auto enable = [a, &window, available = hooks.available] {
        a->setEnabled(available && !window.working() && available());
    };
    QObject::connect(&window, &MainWindow::refreshed, a, enable);
    enable();
    QObject::connect(a, &QAction::triggered, &window, [hooks, settings, enable, &window] {
        // The state may have changed since the last refresh, so every condition is checked again
        // before start runs. A missing start hook also does nothing.
        enable();
        if (window.working() || !hooks.available || !hooks.available() || !hooks.start)
            return;
        hooks.start(settings ? loadRecordTakeOptions(*settings) : RecordTakeOptions{});
    });
    return a;
}

void keepTake(MainWindow& window, EditorState& s, const Take& take, const RecordTakeOptions& options)
{
    // finishRecordTake runs inside window.run under the Record Take caption.
    window.run({kRecordTakeCaption, ""}, [&] { finishRecordTake(s, take, options); });
}

} // namespace kalvor::ui
