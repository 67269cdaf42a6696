/*
 * Runs tap mode through a TapMode object owned by the main window that filters every application
 * event: a non-repeated space press taps a step, Escape finishes, and other keys, clicks and wheel
 * turns are swallowed. A 20 ms timer also finishes once the sound output reports finished.
 * finish() runs finishTapping through the main window once, then schedules deletion, and the
 * destructor removes the filter. A guarded pointer lets startTapStepTimes refuse a second mode
 * while one lives.
 */
#include "ui/tap_step_times_mode.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include "app/edit_history.h"
#include "app/editor_state.h"
#include "app/tap_step_times.h"
#include "sound/sound_output.h"
#include "ui/main_window.h"

namespace kalvor::ui {

namespace {

class TapMode : public QObject {
public:
    TapMode(MainWindow& main, EditorState& session) : QObject(&main), main_(main), s_(session)
    {
        qApp->installEventFilter(this);
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this] {
            if (s_.sound.output && s_.sound.output->finished())
                finish();
        });
        poll->start(20);
    }
    ~TapMode() override { qApp->removeEventFilter(this); }

    TapSession session;

    void finish()
    {
        // done_ stops a timer tick and Escape from finishing twice, and makes the filter pass
        // events through at once, before deleteLater destroys the object.
        if (done_)
            return;
        done_ = true;
        main_.run({"Tap Step Times", ""}, [this] { finishTapping(s_, session); });
        deleteLater();
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (done_)
            return false;
        switch (e->type()) {
        case QEvent::ShortcutOverride:
            e->accept(); // no shortcut runs a command meanwhile
            return true;
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Space && !k->isAutoRepeat()) {
                tapStep(s_, session);
                main_.refresh();
            } else if (k->key() == Qt::Key_Escape) {
                finish();
            }
            return true;
        }
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel: return true;
        default: return false;
        }
    }

private:
    MainWindow& main_;
    EditorState& s_;
    bool done_ = false;
};

QPointer<TapMode> running;

} // namespace

void startTapStepTimes(MainWindow& main, EditorState& session)
{
    if (running)
        return;
    auto* mode = new TapMode(main, session);
    // If the core refuses to start, the mode is deleted at once, taking its filter and timer with
    // it, and running stays null.
    if (!startTapping(session, mode->session)) {
        delete mode;
        return;
    }
    running = mode;
}

} // namespace kalvor::ui
