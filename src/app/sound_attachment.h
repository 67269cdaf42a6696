#pragma once
// The sound track attached to the sequence being edited, as plain data: the
// track (the file and its offset), whether it differs from what the file
// beside the sequence holds (unsaved work like any edit), the waveform once
// decoded, and the output the sound is heard through.
#include <memory>
#include <optional>
#include <string>

#include "app/main_view.h"
#include "sound/sound_sidecar.h"
#include "sound/waveform.h"

namespace kalvor {

namespace sound {
class SoundOutput;
}

struct SoundAttachment {
    std::optional<sound::SoundTrack> track;
    // Attached, detached or moved since the sequence was opened or saved.
    bool changed = false;
    // Why the attached file cannot be heard or drawn (missing, unreadable),
    // empty while it can.
    std::string problem;
    // Decoded when first drawn; of the file named by waveformOf.
    std::shared_ptr<const sound::Waveform> waveform;
    std::string waveformOf;
    // Bumped whenever what is drawn of the sound changes (file, offset).
    unsigned long revision = 0;

    ControlState attachAction;
    ControlState detachAction{false, false};
    ControlState tapAction{false, false};

    // An outside service, kept alive by the session's owner; null: none.
    sound::SoundOutput* output = nullptr;
    // A play without sound says so once, not at every play.
    bool silentPlayTold = false;

    bool attached() const { return track.has_value(); }
    double offsetSeconds() const { return track ? track->offsetMs / 1000.0 : 0; }
};

} // namespace kalvor
