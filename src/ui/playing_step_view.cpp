/*
 * Polls the session every 33 ms and hands its step being played to the grid's tinted column; the
 * timer starts in the constructor and runs for the object's whole life.
 */
#include "ui/playing_step_view.h"

#include <QTimer>

#include "app/editor_state.h"
#include "ui/grid_view.h"

namespace kalvor::ui {

PlayingStepView::PlayingStepView(const EditorState& session, GridView* grid, QObject* parent)
    : QObject(parent), s_(session), grid_(grid), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("playingStepView"));
    connect(timer_, &QTimer::timeout, this, &PlayingStepView::refresh);
    timer_->start(33);
}

void PlayingStepView::refresh()
{
    grid_->setPlayingColumn(s_.stepBeingPlayed());
}

} // namespace kalvor::ui
