#include "app/sound_commands.h"

#include <filesystem>

#include "app/editor_state.h"
#include "app/file_dialogs.h"
#include "sound/sound_file.h"
#include "sound/waveform.h"

namespace kalvor {

namespace {

void changed(EditorState& s)
{
    SoundAttachment& a = s.sound;
    a.detachAction.enabled = a.attached();
    a.tapAction.enabled = a.attached();
    ++a.revision;
}

// Whether the file opens as a sound; the reason names the file.
std::string soundProblem(const std::string& path)
{
    sound::SoundFile f;
    std::string why;
    return f.open(path, &why) ? std::string() : why;
}

} // namespace

FileDialogRequest attachSoundDialog()
{
    return FileDialogRequest{"Attach Sound",
                             "Sound files|*.wav;*.WAV;*.flac;*.FLAC;*.ogg;*.OGG;*.oga;*.opus;*.mp3;*.MP3|All files|*.*",
                             1,
                             "",
                             false,
                             "",
                             ""};
}

CommandResult attachSoundFile(EditorState& s, const std::string& path)
{
    const std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
    const std::string why = soundProblem(absolute);
    if (!why.empty()) {
        s.setStatus("Sound not attached. " + why);
        return commandFailed(s, why);
    }
    SoundAttachment& a = s.sound;
    const int offset = a.track ? a.track->offsetMs : 0;
    a.track = sound::SoundTrack{absolute, offset};
    a.waveformOf.clear(); // decoded afresh, even when the same file was attached before
    a.changed = true;
    a.problem.clear();
    changed(s);
    s.setStatus("Sound file " + absolute + " attached.");
    return commandSucceeded(s);
}

CommandResult askAndAttachSound(EditorState& s)
{
    const auto path = askOpenPath(s, attachSoundDialog(), FileKind::Data);
    if (!path) {
        s.setStatus("Sound not attached.");
        return commandFailed(s, "no file chosen");
    }
    return attachSoundFile(s, *path);
}

CommandResult detachSound(EditorState& s)
{
    SoundAttachment& a = s.sound;
    if (!a.attached()) {
        s.setStatus("No sound is attached.");
        return commandFailed(s, "no sound attached");
    }
    a.track.reset();
    a.problem.clear();
    a.changed = true;
    changed(s);
    s.setStatus("Sound detached.");
    return commandSucceeded(s);
}

void setSoundOffset(EditorState& s, int offsetMs)
{
    SoundAttachment& a = s.sound;
    if (!a.track || a.track->offsetMs == offsetMs)
        return;
    a.track->offsetMs = offsetMs;
    a.changed = true;
    changed(s);
}

std::string readSoundOfSequence(EditorState& s, const std::string& sequencePath)
{
    SoundAttachment& a = s.sound;
    std::string why;
    a.track = sound::readSidecar(sequencePath, &why);
    a.waveformOf.clear();
    a.changed = false;
    a.problem.clear();
    changed(s);
    if (!why.empty())
        return "Sound not read: " + why;
    if (!a.track)
        return {};
    // The sequence opens anyway; the track stays attached so that saving
    // keeps it, and the status says which file and why.
    a.problem = soundProblem(a.track->file);
    if (!a.problem.empty())
        return "Sound not loaded: " + a.problem;
    return {};
}

std::string saveSoundOfSequence(EditorState& s, const std::string& sequencePath, bool sameFile)
{
    SoundAttachment& a = s.sound;
    // Saving in place with nothing attached and nothing changed leaves a
    // sidecar alone (it may be one this program could not read); a new
    // name must not inherit the sound of the file it replaces.
    if (!a.track && !a.changed && sameFile)
        return {};
    std::string why;
    if (!sound::saveSidecar(sequencePath, a.track, &why))
        return "Sound file not saved: " + why;
    a.changed = false;
    return {};
}

void forgetSound(EditorState& s)
{
    SoundAttachment& a = s.sound;
    a.track.reset();
    a.changed = false;
    a.problem.clear();
    changed(s);
}

const sound::Waveform* soundWaveform(EditorState& s)
{
    SoundAttachment& a = s.sound;
    if (!a.track) {
        a.waveform.reset();
        a.waveformOf.clear();
        return nullptr;
    }
    if (a.waveformOf != a.track->file) {
        a.waveformOf = a.track->file;
        auto w = std::make_shared<sound::Waveform>();
        std::string why;
        if (w->load(a.track->file, &why)) {
            a.waveform = std::move(w);
        } else {
            a.waveform.reset();
            a.problem = why;
        }
    }
    return a.waveform.get();
}

} // namespace kalvor
