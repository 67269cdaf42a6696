// kalvor-cli sound: attaches a sound track to a sequence, moves it, detaches
// it, or tells which one it has. Only the file beside the sequence changes;
// the sequence file itself is left as it is.
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/cli_support.h"
#include "cli/subcommands.h"
#include "sound/sound_file.h"
#include "sound/sound_sidecar.h"
#include "storage/data_file.h"

namespace kalvor::cli {

namespace {

// offset is optional so that an explicit --offset 0 is told apart from none given.
struct SoundArgs {
    std::string seq, sound;
    std::optional<int> offset;
    bool detach = false;
};

int runSound(const SoundArgs& a)
{
    if (a.seq.empty())
        throw UsageError("sound needs SEQ.KLV");
    if (a.detach && (!a.sound.empty() || a.offset))
        throw UsageError("--detach takes no SOUNDFILE and no --offset");
    // The sequence must be one: a sidecar beside a typo helps nobody.
    std::string why;
    // Only the sequence file is read here, never written.
    if (!readDataRecord(a.seq, &why))
        return fail(aboutFile("cannot open", a.seq, why));
    if (a.detach) {
        // Looked up before removal, only to word the message; removing when none exists still
        // succeeds.
        const bool had = std::filesystem::exists(sound::sidecarPath(a.seq));
        if (!sound::removeSidecar(a.seq, &why))
            return fail(why);
        std::cout << (had ? "Detached the sound from " : "No sound was attached to ") << a.seq << ".\n";
        return 0;
    }
    const auto current = sound::readSidecar(a.seq, &why);
    // An unreadable sidecar is an error only when no new SOUNDFILE is named, since attaching one
    // writes over it.
    if (!why.empty() && a.sound.empty())
        return fail(why);
    if (a.sound.empty() && !a.offset) {
        if (current)
            std::cout << a.seq << ": sound " << current->file << ", offset " << current->offsetMs << " ms\n";
        else
            std::cout << a.seq << " has no sound.\n";
        return 0;
    }
    sound::SoundTrack track;
    if (!a.sound.empty()) {
        // Stored as an absolute path with . and .. removed lexically, so the sidecar finds the
        // file whatever the working directory.
        track.file = std::filesystem::absolute(a.sound).lexically_normal().string();
        sound::SoundFile f;
        // The sound is opened once to check it can be read before any sidecar is written.
        if (!f.open(track.file, &why))
            return fail("cannot attach " + why);
        // A new file keeps the current offset unless --offset is given: a track at 250 ms swapped
        // for another stays at 250 ms.
        track.offsetMs = a.offset.value_or(current ? current->offsetMs : 0);
    } else {
        if (!current)
            return fail(a.seq + " has no sound to move; name a SOUNDFILE");
        track = *current;
        // With --offset alone, the file is kept and only its offset replaced.
        track.offsetMs = *a.offset;
    }
    if (!sound::writeSidecar(a.seq, track, &why))
        return fail(aboutFile("cannot write", sound::sidecarPath(a.seq), why));
    std::cout << "Attached " << track.file << " to " << a.seq << " (offset " << track.offsetMs << " ms).\n";
    return 0;
}

} // namespace

Subcommand addSoundCommand(CLI::App& root)
{
    auto a = std::make_shared<SoundArgs>();
    CLI::App* sub = addSubcommand(root, "sound", "SEQ.KLV [SOUNDFILE] [--offset MS] | SEQ.KLV --detach",
                                  "Attach a sound file (WAV, FLAC, Ogg Vorbis, Opus, MP3) to the sequence,\n"
                                  "move it by --offset milliseconds, or detach it; with neither, tell\n"
                                  "which sound the sequence has. The track is kept in SEQ.sound beside it.");
    sub->add_option("SEQ.KLV", a->seq, "the sequence");
    sub->add_option("SOUNDFILE", a->sound, "the sound file");
    sub->add_option_function<int>(
           "--offset", [a](const int& ms) { a->offset = ms; },
           "where the sound starts against the first command, in ms (may be below 0)")
        ->option_text("MS");
    sub->add_flag("--detach", a->detach, "remove the sound track");
    return {sub, [a] { return runSound(*a); }};
}

} // namespace kalvor::cli
