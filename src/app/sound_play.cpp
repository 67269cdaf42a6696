/*
 * Runs a play's sound alongside the line. begin starts the output a preroll early, at the sound's
 * own second for the play's start. ready holds the line until the output's played position reaches
 * that second or a timeout passes. pass then sends each piece of commands through a SoundLock
 * until the sound ends. handOverFilter wraps ready and pass for the pacer; PlaySound installs that
 * filter on construction and removes it, stopping the sound, on destruction.
 */
#include "app/sound_play.h"

#include <algorithm>
#include <exception>

#include "app/editor_state.h"
#include "app/editor_trajectory.h"
#include "app/selection_stream.h"
#include "motion/stream_generator.h"
#include "sequence/step_numbers.h"
#include "sound/sound_file.h"
#include "sound/sound_output.h"

namespace kalvor {

bool SoundPlay::begin(EditorState& s, double showSeconds, int baud)
{
    // Any output left from an earlier begin is stopped first.
    end();
    SoundAttachment& a = s.sound;
    if (!a.attached())
        return true;
    sound::SoundOutput* out = a.output;
    std::string why;
    // Example: a play at show second 12 with the sound offset by 2 s lets the line start at the
    // sound's 10 s, and the output starts at 9.7 s.
    startAt_ = showSeconds - a.offsetSeconds();
    if (!out || !out->available())
        why = out ? out->problem() : "no audio output";
    else if (out->load(a.track->file, &why) && !out->start(startAt_ - kPrerollSeconds))
        why = out->problem();
    // output_ stays null here, so ready returns true and pass hands commands on unchanged for the
    // rest of the play.
    if (!why.empty()) {
        if (!a.silentPlayTold)
            s.setStatus("Playing without sound: " + why);
        a.silentPlayTold = true;
        return false;
    }
    output_ = out;
    sound::SoundFile file;
    // An unreadable file gives a length of 0, which makes pass skip the lock from the start.
    length_ = file.open(a.track->file, nullptr) ? file.seconds() : 0;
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
    // The line is idle at the start, so the first command is carried as it
    // is handed over: it goes when the sound reaches the play's start.
    ready_ = output_->playedSeconds() >= startAt_ - 0.001 || now - firstAsked_ >= kStartTimeoutSeconds;
    return ready_;
}

std::string SoundPlay::pass(std::string_view commands, double lineCarried)
{
    if (!output_ || !lock_)
        return std::string(commands);
    const double played = output_->playedSeconds();
    // An ended sound's position stands still: locking to it would hold the line.
    if (output_->finished() || played >= length_ - 0.01)
        return std::string(commands);
    return lock_->pass(commands, played, lineCarried);
}

void SoundPlay::end()
{
    if (output_)
        output_->stop();
    output_ = nullptr;
}

LinePacer::HandOverFilter SoundPlay::handOverFilter(std::function<double()> now)
{
    return [this, now = std::move(now)](std::string_view commands,
                                        double unsentSeconds) -> std::optional<std::string> {
        if (!output_ || !lock_)
            return std::string(commands);
        if (!ready(now()))
            return std::nullopt;
        // Line time carried: the lock's command count times one slot, less what is still unsent.
        // For example, 100 commands at 9600 baud (3.125 ms slots) with 0.05 s unsent gives 0.2625
        // s.
        const double carried = static_cast<double>(lock_->lineCommands()) * lock_->slotSeconds() - unsentSeconds;
        return pass(commands, std::max(0.0, carried));
    };
}

double showSecondsOfColumn(const EditorState& s, int col)
{
    const int baud = s.robot.baudRate;
    if (col <= 1 || baud <= 0)
        return 0;
    try {
        // The moves before the column, planned but not generated.
        const StepNumbers P = parseSequenceBlock(wholeSequenceBlock(s));
        const StreamPlan plan(P, std::min(col, s.lastDataCol()), baud);
        // Each command is 3 bytes, and each slot is 30 bit times at the baud. For example, 300
        // planned bytes at 9600 baud are 100 × 30 / 9600 = 0.3125 s.
        return static_cast<double>(plan.bytes() / 3) * 30.0 / baud;
    } catch (const std::exception&) {
        return 0;
    }
}

PlaySound::PlaySound(EditorState& s, int firstCol) : s_(s)
{
    if (!s.sound.attached())
        return;
    // A sound that cannot be heard installs no filter.
    if (!play_.begin(s, showSecondsOfColumn(s, firstCol), s.robot.baudRate))
        return;
    Clock* clock = s.clock;
    s.pacer.setHandOverFilter(play_.handOverFilter([clock] { return clock ? clock->seconds() : 0.0; }));
}

PlaySound::~PlaySound()
{
    // The filter captures this object's SoundPlay, so it is cleared before play_ is destroyed.
    s_.pacer.setHandOverFilter(nullptr);
    play_.end();
}

} // namespace kalvor
