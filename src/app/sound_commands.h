#pragma once
// File > Attach Sound..., Detach Sound and the offset of the sound track;
// and the sound's part of opening, saving and starting a fresh sequence.
#include <string>

#include "app/command_result.h"
#include "app/prompter.h"

namespace kalvor {

struct EditorState;

namespace sound {
class Waveform;
}

FileDialogRequest attachSoundDialog();

// Attaches a sound file (checked to be a sound libsndfile reads) with the
// offset the track had, 0 for the first. Unsaved until the sequence is saved.
CommandResult attachSoundFile(EditorState& s, const std::string& path);
CommandResult askAndAttachSound(EditorState& s);
CommandResult detachSound(EditorState& s);
// The offset in milliseconds (the sound's start on the sequence's time axis).
void setSoundOffset(EditorState& s, int offsetMs);

// After a sequence was opened from `sequencePath`: the track its sidecar
// names, if any. Returns what the status line should add: empty when all is
// well, else which file and why (a missing or unreadable sound, a damaged
// sidecar); the sequence is open either way.
std::string readSoundOfSequence(EditorState& s, const std::string& sequencePath);
// After the sequence was written to `sequencePath`: the sidecar follows (a
// Save Data As carries the track along). Returns what the status line should
// add, empty when all is well.
std::string saveSoundOfSequence(EditorState& s, const std::string& sequencePath, bool sameFile);
// A fresh sequence has no sound.
void forgetSound(EditorState& s);

// The waveform of the attached sound, decoded on the first call after a
// change; null without a sound or when it cannot be read (see problem).
const sound::Waveform* soundWaveform(EditorState& s);

} // namespace kalvor
