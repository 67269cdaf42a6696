#pragma once
// The sound track of a sequence lives in a small text file beside it, with
// the same base name and the extension .sound, so that the sequence file keeps
// exactly the format every other reader of it expects:
//
//   [sound]
//   file=voice.ogg
//   offset_ms=-120
//
// The path is relative to the sequence's folder where the two share a folder
// below the root, absolute otherwise. The offset places the sound's start on
// the sequence's time axis (time 0 is the first command of Play all
// Sequence): the sound's time t plays at t + offset.
#include <optional>
#include <string>

namespace kalvor::sound {

struct SoundTrack {
    std::string file; // absolute, or as the sidecar gave it when the sequence has no folder
    int offsetMs = 0;
    bool operator==(const SoundTrack&) const = default;
};

// "show.KLV" -> "show.sound", in the same folder.
std::string sidecarPath(const std::string& sequencePath);

// How the file is named from a sidecar beside `sequencePath`.
std::string storedName(const std::string& soundFile, const std::string& sequencePath);

// The sidecar's text and its reading. A text without a file= line, or with
// an offset that is not a whole number of milliseconds, is refused with a
// reason. Relative names are resolved against the sequence's folder.
std::string formatSidecar(const SoundTrack& track, const std::string& sequencePath);
std::optional<SoundTrack> parseSidecar(const std::string& text, const std::string& sequencePath, std::string* error);

// Reading the sidecar of a sequence. Without one: nullopt and an empty error.
std::optional<SoundTrack> readSidecar(const std::string& sequencePath, std::string* error);
// Written whole or not at all (the project's atomic writer). A name holding a
// line break cannot be stored and is refused.
bool writeSidecar(const std::string& sequencePath, const SoundTrack& track, std::string* error);
// No sidecar afterwards; a missing one is no failure.
bool removeSidecar(const std::string& sequencePath, std::string* error);

// What the sidecar must become when the sequence is saved at `sequencePath`:
// written with the track, or removed without one.
bool saveSidecar(const std::string& sequencePath, const std::optional<SoundTrack>& track, std::string* error);

} // namespace kalvor::sound
