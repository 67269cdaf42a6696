// The sound track in the editor: attach and detach are unsaved work; saving
// writes (or removes) the file beside the sequence and Save Data As carries
// the track along; opening reads it, and a missing or damaged sound opens
// the sequence anyway, saying which file and why.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <filesystem>
#include <fstream>

#include "app/editor_state.h"
#include "app/main_form.h"
#include "app/modes.h"
#include "app/sequence_files.h"
#include "app/session_history.h"
#include "app/sound_commands.h"
#include "app/unsaved_work.h"
#include "sound/sound_sidecar.h"
#include "support/fake_line.h"
#include "support/scripted_prompter.h"
#include "../sound/sound_files.h"

using namespace kalvor;
namespace fs = std::filesystem;

namespace {

struct SoundDesk : ::testing::Test {
    EditorState s;
    test::ScriptedPrompter prompter;
    test::VirtualClock clock;
    test::FakeLine line{&clock};
    test::TempFolder dir;
    std::string seq, voice;

    void SetUp() override
    {
        s.prompter = &prompter;
        s.clock = &clock;
        s.line = &line;
        s.configDir = "/nonexistent";
        line.forceOpen(1);
        startEditor(s);
        goOffLine(s);
        seq = dir / "show.KLV";
        voice = dir / "voice.wav";
        ASSERT_TRUE(test::writeSine(voice, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 0.5));
        ASSERT_TRUE(saveSequenceFileTo(s, seq));
        startHistory(s, true);
    }
    bool sidecarExists() const { return fs::exists(dir / "show.sound"); }
};

} // namespace

TEST_F(SoundDesk, AttachIsUnsavedUntilTheSequenceIsSaved)
{
    ASSERT_TRUE(attachSoundFile(s, voice));
    EXPECT_TRUE(hasUnsavedChanges(s));
    EXPECT_TRUE(s.sound.detachAction.enabled);
    setSoundOffset(s, -250);
    EXPECT_FALSE(sidecarExists());
    ASSERT_TRUE(saveDataCommand(s));
    EXPECT_FALSE(hasUnsavedChanges(s));
    const auto track = sound::readSidecar(seq, nullptr);
    ASSERT_TRUE(track);
    EXPECT_EQ(*track, (sound::SoundTrack{voice, -250}));
    // The sequence file itself is what it was.
    EXPECT_EQ(std::string::npos, [&] {
        std::ifstream in(seq, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {}).find("voice");
    }());

    ASSERT_TRUE(detachSound(s));
    EXPECT_TRUE(hasUnsavedChanges(s));
    EXPECT_TRUE(sidecarExists()); // until saved
    ASSERT_TRUE(saveDataCommand(s));
    EXPECT_FALSE(sidecarExists());
    EXPECT_FALSE(hasUnsavedChanges(s));
}

TEST_F(SoundDesk, SaveAsCarriesTheTrackIntoAnotherFolder)
{
    ASSERT_TRUE(attachSoundFile(s, voice));
    setSoundOffset(s, 80);
    fs::create_directories(dir.path / "copies");
    const std::string copy = dir / "copies/copy.KLV";
    ASSERT_TRUE(saveSequenceFileTo(s, copy));
    const auto track = sound::readSidecar(copy, nullptr);
    ASSERT_TRUE(track);
    EXPECT_EQ(*track, (sound::SoundTrack{voice, 80}));

    // Opened again, the copy has its sound.
    newSequence(s);
    EXPECT_FALSE(s.sound.attached());
    ASSERT_TRUE(openSequenceFile(s, copy));
    ASSERT_TRUE(s.sound.attached());
    EXPECT_EQ(s.sound.track->offsetMs, 80);
    EXPECT_EQ(s.view.status, "Data file " + copy + " Opened.");
    const sound::Waveform* w = soundWaveform(s);
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w->seconds(), 0.5, 1e-3);

    // A sequence saved over another file's name does not keep that file's sound.
    newSequence(s);
    ASSERT_TRUE(saveSequenceFileTo(s, copy));
    EXPECT_FALSE(fs::exists(dir / "copies/copy.sound"));
}

TEST_F(SoundDesk, MissingOrDamagedSoundOpensTheSequenceAndSaysWhy)
{
    const struct {
        const char* name;
        const char* sidecar;
        const char* says;
    } cases[] = {
        {"missing file", "[sound]\nfile=gone.ogg\noffset_ms=0\n", "Sound not loaded: "},
        {"not a sound", "[sound]\nfile=show.KLV\noffset_ms=0\n", "Sound not loaded: "},
        {"damaged sidecar", "[sound]\nfile=voice.wav\noffset_ms=soon\n", "Sound not read: "},
    };
    for (const auto& c : cases) {
        std::ofstream(dir / "show.sound") << c.sidecar;
        ASSERT_TRUE(openSequenceFile(s, seq)) << c.name;
        const std::string& status = s.view.status;
        EXPECT_EQ(status.rfind("Data file " + seq + " Opened. " + c.says, 0), 0u) << c.name << ": " << status;
        EXPECT_GT(status.size(), ("Data file " + seq + " Opened. " + c.says).size() + 5) << "a reason follows";
        EXPECT_FALSE(hasUnsavedChanges(s));
        EXPECT_EQ(soundWaveform(s), nullptr);
    }
    // The missing file's name is in the status.
    std::ofstream(dir / "show.sound") << cases[0].sidecar;
    openSequenceFile(s, seq);
    EXPECT_NE(s.view.status.find(dir / "gone.ogg"), std::string::npos) << s.view.status;
    // Saving in place keeps the track of a missing file (it may come back).
    ASSERT_TRUE(saveDataCommand(s));
    EXPECT_TRUE(sidecarExists());
}

TEST_F(SoundDesk, UnreadableFileIsNotAttached)
{
    ASSERT_TRUE(attachSoundFile(s, voice));
    EXPECT_FALSE(attachSoundFile(s, seq));
    EXPECT_EQ(s.view.status.rfind("Sound not attached. " + seq + ": ", 0), 0u) << s.view.status;
    EXPECT_EQ(s.sound.track->file, voice); // the one before stays
}
