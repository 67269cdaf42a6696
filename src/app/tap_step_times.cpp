#include "app/tap_step_times.h"

#include <algorithm>
#include <cmath>

#include "app/editing.h"
#include "app/editor_state.h"
#include "app/sound_play.h"
#include "sequence/numbers.h"
#include "sound/sound_output.h"

namespace kalvor {

namespace {

// A dT cell holds a 16-bit number of hundredths.
constexpr long long kLongestDt = 32767;

} // namespace

double soundSecondOfColumn(const EditorState& s, int col)
{
    return showSecondsOfColumn(s, col) - s.sound.offsetSeconds();
}

CommandResult startTapping(EditorState& s, TapSession& t)
{
    sound::SoundOutput* out = s.sound.output;
    if (!s.sound.attached() || !out) {
        s.setStatus("Tap Step Times needs a sound: File > Attach Sound...");
        return commandFailed(s, "no sound attached");
    }
    std::string why;
    if (!out->load(s.sound.track->file, &why)) {
        s.setStatus("Sound not played: " + why);
        return commandFailed(s, why);
    }
    t = TapSession{};
    t.firstCol = std::clamp(s.grid.currentColumn(), 1, std::max(1, s.lastDataCol()));
    t.startSound = soundSecondOfColumn(s, t.firstCol);
    if (!out->start(t.startSound)) {
        s.setStatus("Sound not played: " + out->problem());
        return commandFailed(s, out->problem());
    }
    t.running = true;
    s.setStatus("Tapping step times from step " + std::to_string(t.firstCol) +
                ": Space ends each step, Esc ends the tapping.");
    return commandSucceeded(s);
}

void tapStep(EditorState& s, TapSession& t)
{
    if (!t.running || !s.sound.output)
        return;
    // Never before the tap before: the sound's position does not go back.
    const double at = std::max(s.sound.output->playedSeconds(), t.taps.empty() ? t.startSound : t.taps.back());
    t.taps.push_back(at);
    s.setStatus("Step " + std::to_string(t.firstCol + static_cast<int>(t.taps.size())) + " tapped.");
}

CommandResult finishTapping(EditorState& s, TapSession& t)
{
    if (!t.running)
        return commandFailed(s, "not tapping");
    t.running = false;
    if (s.sound.output)
        s.sound.output->stop();
    if (t.taps.empty()) {
        s.setStatus("No step tapped.");
        return commandFailed(s, "no tap");
    }
    EditorGrid& g = s.grid;
    double from = t.startSound;
    int col = t.firstCol;
    int written = 0;
    bool appended = false;
    // A step's dT is the time of the move that starts at it: each tap ends
    // the move under way. The last step has no move; a tap there makes it
    // one and appends the step it goes to.
    for (const double at : t.taps) {
        if (col >= s.lastDataCol()) {
            appendStep(s);
            if (col >= s.lastDataCol())
                break; // the sequence is full; appendStep has said so
            appended = true;
        }
        const long long dT = std::clamp<long long>(std::llround((at - from) * 100), 0, kLongestDt);
        g.setCell(kDtRow, col, formatInt(dT));
        from = at;
        ++col;
        ++written;
    }
    if (appended)
        g.setCell(kDtRow, s.lastDataCol(), ""); // the new last step starts no move
    recomputeCumulativeTimes(s);
    const int last = t.firstCol + std::max(1, written) - 1;
    g.setCurrentRow(kDtRow);
    g.setCurrentColumn(last);
    g.select(kDtRow, t.firstCol, kDtRow, last);
    refreshStepControls(s);
    const std::string full = written < static_cast<int>(t.taps.size()) ? " " + std::string(kSequenceFull) : "";
    s.setStatus("Step times tapped for steps " + std::to_string(t.firstCol) + " to " + std::to_string(last) + "." +
                full);
    return commandSucceeded(s);
}

} // namespace kalvor
