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
#include "app/sound_play.h"
#include "app/tap_step_times.h"
#include "sequence/rows.h"
#include "sound/stand_in_output.h"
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

// Tap Step Times from step 2 of a 3-step sequence: four taps give the dT of
// steps 2 to 5 (the moves that start there; 4 and 5 appended, with 6 after
// them), and one undo takes the whole tapping back.
TEST_F(SoundDesk, TappedIntervalsBecomeTheDtRowAndUndoInOneStep)
{
    double now = 100;
    sound::StandInSoundOutput out([&now] { return now; });
    s.sound.output = &out;
    EditorGrid& g = s.grid;
    g.setColumnCount(5); // steps 1..3 and the spare column
    for (int c = 1; c <= 3; ++c) {
        g.setCell(kInRow, c, c < 3 ? "1" : "0");
        g.setCell(kDtRow, c, c < 3 ? "100" : "");
        for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
            g.setCell(r, c, std::to_string(100 + 10 * c));
    }
    startHistory(s, true);
    ASSERT_FALSE(s.sound.tapAction.enabled);
    TapSession tap;
    EXPECT_FALSE(startTapping(s, tap)) << "no sound attached";
    const std::string longer = dir / "long.wav"; // longer than the taps
    ASSERT_TRUE(test::writeSine(longer, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 10));
    ASSERT_TRUE(attachSoundFile(s, longer));
    EXPECT_TRUE(s.sound.tapAction.enabled);
    setSoundOffset(s, 200);

    g.setCurrentColumn(2);
    ASSERT_TRUE(startTapping(s, tap)) << s.view.status;
    EXPECT_EQ(tap.firstCol, 2);
    EXPECT_NEAR(tap.startSound, soundSecondOfColumn(s, 2), 1e-9);
    EXPECT_GT(tap.startSound, 0.5); // step 2 starts about 1 s in, less the 0.2 s offset
    for (double at : {0.5, 1.25, 2.0, 2.333}) {
        now = 100 + at;
        tapStep(s, tap);
    }
    ASSERT_TRUE(finishTapping(s, tap));
    recordEdit(s, {"Tap Step Times", ""});
    EXPECT_FALSE(tap.running);
    EXPECT_EQ(s.lastDataCol(), 6);
    const char* expected[] = {"100", "50", "75", "75", "33", ""};
    for (int c = 1; c <= 6; ++c)
        EXPECT_EQ(g.cell(kDtRow, c), expected[c - 1]) << "step " << c;
    EXPECT_EQ(g.cell(kInRow, 3), "1"); // the old last step now starts a move
    EXPECT_EQ(g.cell(kInRow, 6), "0");
    EXPECT_EQ(g.cell(kTtRow, 5), "3.33");
    EXPECT_EQ(g.cell(kFirstServoRow, 6), "130"); // appended steps hold the last one's positions

    ASSERT_EQ(s.history.undoCaption(), "Tap Step Times");
    ASSERT_TRUE(undoEdit(s));
    EXPECT_EQ(s.lastDataCol(), 3);
    EXPECT_EQ(g.cell(kDtRow, 2), "100");
    EXPECT_EQ(g.cell(kDtRow, 3), "");

    // No tap: nothing changes, and the sound is stopped.
    ASSERT_TRUE(startTapping(s, tap));
    EXPECT_FALSE(finishTapping(s, tap));
    EXPECT_EQ(s.lastDataCol(), 3);
}

// The sound's part of a play: started ahead of the play's start by the
// preroll, the line let go once it is under way, the lock on the commands,
// and a play without an audio output said once.
TEST_F(SoundDesk, PlayStartsTheSoundAheadAndLocksTheLine)
{
    double now = 0;
    sound::StandInSoundOutput out([&now] { return now; }, 1.0005);
    s.sound.output = &out;
    SoundPlay none;
    EXPECT_TRUE(none.begin(s, 0, 9600)); // no sound: nothing to do
    EXPECT_FALSE(none.active());
    EXPECT_EQ(none.pass("abc", 0), "abc");

    const std::string longer = dir / "long.wav";
    ASSERT_TRUE(test::writeSine(longer, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 10));
    ASSERT_TRUE(attachSoundFile(s, longer));
    setSoundOffset(s, 500);
    SoundPlay play;
    ASSERT_TRUE(play.begin(s, 2.0, 9600));
    ASSERT_TRUE(play.active());
    // Step time 2 s is the sound's 1.5 s; it starts the preroll earlier.
    EXPECT_NEAR(out.playedSeconds(), 1.5 - SoundPlay::kPrerollSeconds, 1e-9);
    EXPECT_FALSE(play.ready(now));
    now = SoundPlay::kPrerollSeconds - 0.01;
    EXPECT_FALSE(play.ready(now));
    now = SoundPlay::kPrerollSeconds;
    EXPECT_TRUE(play.ready(now));
    const std::string command = {static_cast<char>(255), 0, 100};
    EXPECT_EQ(play.pass(command, 0), command);
    ASSERT_NE(play.lock(), nullptr);
    play.end();
    const double stoppedAt = out.playedSeconds();
    now += 1;
    EXPECT_EQ(out.playedSeconds(), stoppedAt);

    out.setAvailable(false);
    SoundPlay silent;
    EXPECT_FALSE(silent.begin(s, 0, 9600));
    EXPECT_EQ(s.view.status.rfind("Playing without sound: ", 0), 0u) << s.view.status;
    s.setStatus("");
    EXPECT_FALSE(silent.begin(s, 0, 9600));
    EXPECT_EQ(s.view.status, "") << "said once";
    EXPECT_EQ(silent.pass(command, 0), command);
}

