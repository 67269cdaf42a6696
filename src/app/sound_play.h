#pragma once
// The sound's part of a play, for the player to call: start the sound where
// the play starts, let the line go once the sound is under way, pass every
// piece of commands through the lock on its way to the line, and stop.
// With no sound attached every call is a no-op and pass() hands the
// commands on unchanged, so the player needs no second path.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "link/line_pacer.h"
#include "sound/sound_lock.h"
#include "sound/sound_output.h"

namespace kalvor {

struct EditorState;

// The second of Play all Sequence's time axis at which the line reaches
// column `col`: where a play from that column starts (0 when the sequence
// cannot be planned).
double showSecondsOfColumn(const EditorState& s, int col);

// A play's sound for as long as it lives: started on construction when the
// sequence has a sound, the lock set on the session's pacer, and both
// undone on destruction, whichever way the play ends.
class PlaySound;

class SoundPlay {
public:
    // How much earlier than the play's start the sound is started, so that
    // the sound card is past its start-up when the first command leaves
    // (below the sound's start this is silence).
    static constexpr double kPrerollSeconds = 0.3;
    // How long the line waits for a sound that does not get under way.
    static constexpr double kStartTimeoutSeconds = 2.0;

    // At the start of a play whose first command is at `showSeconds` of Play
    // all Sequence's time axis, at `baud`. False when the sequence has a
    // sound that cannot be heard: the status then says why, once per
    // session, and the play goes on without sound.
    bool begin(EditorState& s, double showSeconds, int baud);
    bool active() const { return output_ != nullptr; }

    // Whether the line may start: the sound is under way (or there is none,
    // or it did not start within kStartTimeoutSeconds of `now`, a steady
    // clock's seconds).
    bool ready(double now);

    // The commands about to be handed to the line, given the seconds of line
    // time carried since the first command of this play; returns what to
    // hand over instead (fillers repeated or left out). Once the sound has
    // ended (a sound shorter than the play) they go on unchanged.
    std::string pass(std::string_view commands, double lineCarried);

    // The play ended, stopped or failed: the sound stops at once.
    void end();

    // The pacer's hand-over filter for this play: holds the first command
    // until the sound is under way, then passes every piece through the
    // lock. `now` reads the player's clock (for the start's time-out).
    LinePacer::HandOverFilter handOverFilter(std::function<double()> now);

    const sound::SoundLock* lock() const { return lock_ ? &*lock_ : nullptr; }

private:
    sound::SoundOutput* output_ = nullptr;
    std::optional<sound::SoundLock> lock_;
    double startAt_ = 0; // the sound's second at which the line starts
    double length_ = 0;  // the sound's; past its end the line runs free
    double firstAsked_ = -1;
    bool ready_ = false;
};

class PlaySound {
public:
    PlaySound(EditorState& s, int firstCol);
    ~PlaySound();
    PlaySound(const PlaySound&) = delete;
    PlaySound& operator=(const PlaySound&) = delete;

private:
    EditorState& s_;
    SoundPlay play_;
};

} // namespace kalvor
