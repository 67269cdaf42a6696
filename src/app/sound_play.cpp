#include "app/sound_play.h"

#include "app/editor_state.h"
#include "sound/sound_output.h"

namespace kalvor {

bool SoundPlay::begin(EditorState& s, double showSeconds, int baud)
{
    end();
    SoundAttachment& a = s.sound;
    if (!a.attached())
        return true;
    sound::SoundOutput* out = a.output;
    std::string why;
    startAt_ = showSeconds - a.offsetSeconds();
    if (!out || !out->available())
        why = out ? out->problem() : "no audio output";
    else if (out->load(a.track->file, &why) && !out->start(startAt_ - kPrerollSeconds))
        why = out->problem();
    if (!why.empty()) {
        if (!a.silentPlayTold)
            s.setStatus("Playing without sound: " + why);
        a.silentPlayTold = true;
        return false;
    }
    output_ = out;
    lock_.emplace(baud, a.offsetSeconds(), showSeconds);
    firstAsked_ = -1;
    ready_ = false;
    return true;
}

bool SoundPlay::ready(double now)
{
    if (!output_ || ready_)
        return true;
    if (firstAsked_ < 0)
        firstAsked_ = now;
    // Under way once it has played most of the preroll: the first command
    // then meets the sound within the line's lead, and the lock takes up the rest.
    ready_ = output_->playedSeconds() >= startAt_ - 0.05 || now - firstAsked_ >= kStartTimeoutSeconds;
    return ready_;
}

std::string SoundPlay::pass(std::string_view commands, double lineCarried)
{
    if (!output_ || !lock_)
        return std::string(commands);
    return lock_->pass(commands, output_->playedSeconds(), lineCarried);
}

void SoundPlay::end()
{
    if (output_)
        output_->stop();
    output_ = nullptr;
}

} // namespace kalvor
