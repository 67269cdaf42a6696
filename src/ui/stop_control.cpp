/*
 * Turns a push button into a Stop button while armed, saving its caption and enabled state and
 * restoring both on disarm; a repeated arm or disarm does nothing.
 */
#include "ui/stop_control.h"

#include <QPushButton>

#include "app/editor_state.h"

namespace kalvor::ui {


StopControl::StopControl(EditorState& session, QPushButton* button, QObject* parent)
    : QObject(parent), s_(session), button_(button)
{}

void StopControl::arm()
{
    if (armed_)
        return;
    armed_ = true;
    caption_ = button_->text();
    wasEnabled_ = button_->isEnabled();
    button_->setText(QString::fromLatin1(kStopCaption));
    button_->setEnabled(true);
}

void StopControl::disarm()
{
    if (!armed_)
        return;
    armed_ = false;
    button_->setText(caption_);
    button_->setEnabled(wasEnabled_);
}

} // namespace kalvor::ui
