/*
 * Adds a Play toolbar at the top of the trajectory window, reusing the main window's
 * play-from-current-step and loop actions when they exist, plus a sound offset spin box. Spin box
 * edits go through MainWindow::run to setSoundOffset, and each refreshed signal pulls the offset
 * back from the session, with the box's signals blocked so that update is not sent back as a new
 * edit.
 */
#include "ui/trajectory_toolbar.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QSpinBox>
#include <QToolBar>

#include "app/editor_state.h"
#include "app/sound_commands.h"
#include "ui/main_window.h"
#include "ui/trajectory_window.h"

namespace kalvor::ui {

namespace {

// The sound track's offset in milliseconds: where the sound starts on the
// curves' time axis. Usable while a sound is attached.
void addSoundOffset(QToolBar* bar, MainWindow& main, EditorState& session)
{
    bar->addSeparator();
    auto* label = new QLabel(QStringLiteral(" Sound offset "), bar);
    auto* box = new QSpinBox(bar);
    box->setObjectName(QStringLiteral("soundOffsetBox"));
    // Ten minutes either way, in milliseconds.
    box->setRange(-600000, 600000);
    box->setSingleStep(10);
    box->setSuffix(QStringLiteral(" ms"));
    box->setKeyboardTracking(false); // one change per value typed, not per digit
    box->setToolTip(QStringLiteral("Where the sound starts against the first command of Play all Sequence; "
                                   "trims a constant lag of the adapter or the servos."));
    label->setBuddy(box);
    bar->addWidget(label);
    bar->addWidget(box);
    QObject::connect(box, &QSpinBox::valueChanged, &main, [&main, &session](int ms) {
        main.run([&session, ms] { setSoundOffset(session, ms); });
    });
    auto follow = [box, &session] {
        // Without an attached sound the box is disabled and shows 0.
        const bool attached = session.sound.attached();
        box->setEnabled(attached);
        const int ms = attached ? session.sound.track->offsetMs : 0;
        if (box->value() != ms) {
            const QSignalBlocker quiet(box);
            box->setValue(ms);
        }
    };
    // The box is the connection's context, so the connection ends with the box; follow also runs
    // once now so the box starts in step with the session.
    QObject::connect(&main, &MainWindow::refreshed, box, follow);
    follow();
}

} // namespace

void addPlayToolBar(MainWindow& main, TrajectoryWindow& window, EditorState& session)
{
    auto* bar = new QToolBar(QStringLiteral("Play"), &window);
    bar->setObjectName(QStringLiteral("trajectoryPlayToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const char* name : {"playFromCurrentStepAction", "loopAction"})
        if (auto* a = main.findChild<QAction*>(QString::fromLatin1(name)))
            bar->addAction(a); // its shortcut now works in this window too
    addSoundOffset(bar, main, session);
    // The bar is inserted above the plot only if the window's layout is a box layout.
    if (auto* box = qobject_cast<QBoxLayout*>(window.layout()))
        box->insertWidget(0, bar);
}

} // namespace kalvor::ui
