// Play all Sequence with a sound track: the line is locked to the sound's
// clock by fillers alone, whichever way that clock drifts; without an audio
// output the play goes on, silent, and says so.
#include <gtest/gtest.h>

#include <sndfile.h>

#include "app/modes.h"
#include "app/playback_commands.h"
#include "app/sound_commands.h"
#include "app/sound_play.h"
#include "motion_fixture.h"
#include "sound/stand_in_output.h"
#include "support/fake_line.h"
#include "support/robot_setup.h"
#include "support/scripted_prompter.h"
#include "support/sound_show.h"
#include "../sound/sound_files.h"

namespace kalvor::test {
namespace {

// 40 s of one slow move at 9600 baud, On Line.
struct SoundRig {
    VirtualClock clock;
    FakeLine line{&clock};
    ScriptedPrompter prompter;
    EditorState s;
    TempFolder dir;
    sound::StandInSoundOutput out{[this] { return clock.now; }};

    SoundRig()
    {
        s.line = &line;
        s.clock = &clock;
        s.prompter = &prompter;
        s.robot.baudRate = 9600;
        setLimits(s.robot, 0, 255);
        setHomes(s.robot, 0, 127);
        setSequence(s, {col("1", "4000", {{1, 60}}), col("0", "", {{1, 200}})});
        line.forceOpen();
        goOnLine(s);
        line.clearLog();
        s.sound.output = &out;
    }
    void attach(double seconds = 45)
    {
        ASSERT_TRUE(writeSine(dir / "v.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1000, 1, seconds));
        ASSERT_TRUE(attachSoundFile(s, dir / "v.wav"));
    }
};

TEST(PlaySound, TheLineFollowsTheSoundClockByFillersAlone)
{
    SoundRig plain;
    ASSERT_TRUE(playSequence(plain.s));
    const std::string stream = plain.line.sent;
    const double slot = 30.0 / 9600;
    for (const double ppm : {500.0, -500.0, 0.0}) {
        SCOPED_TRACE(ppm);
        SoundRig rig;
        rig.attach();
        rig.out.setRate(1 + ppm * 1e-6);
        ASSERT_TRUE(playSequence(rig.s));
        EXPECT_EQ(servoCommands(rig.line.sent), servoCommands(stream));
        // 40 s at 500 ppm is 20 ms: six or seven slots, taken up one filler each.
        const double commands = static_cast<double>(rig.line.sent.size()) / 3;
        const double expected = static_cast<double>(stream.size()) / 3 - 40 * ppm * 1e-6 / slot;
        EXPECT_NEAR(commands, expected, 2.5);
        // The last command left when the sound had played that far (and the
        // sound stopped with the play).
        const double lastWrite = rig.line.writes.back().time;
        const double showEnd = static_cast<double>(stream.size() / 3) * slot;
        EXPECT_NEAR(rig.out.playedSeconds(), showEnd, 0.06);
        EXPECT_LT(lastWrite, rig.clock.now);
    }
}

TEST(PlaySound, ASoundShorterThanTheShowLetsTheLineRunFreeAfterIt)
{
    SoundRig plain;
    ASSERT_TRUE(playSequence(plain.s));
    SoundRig rig;
    rig.attach(10);
    rig.out.setRate(0.999); // slow: held back while the sound plays, free after it
    ASSERT_TRUE(playSequence(rig.s));
    EXPECT_EQ(servoCommands(rig.line.sent), servoCommands(plain.line.sent));
    const double slot = 30.0 / 9600;
    const double added = static_cast<double>(rig.line.sent.size() - plain.line.sent.size()) / 3;
    EXPECT_NEAR(added, 10 * 0.001 / slot, 2.5) << "only the sound's 10 s were locked";
}

TEST(PlaySound, WithoutAnAudioOutputThePlayGoesOnSilently)
{
    SoundRig plain;
    ASSERT_TRUE(playSequence(plain.s));
    SoundRig rig;
    rig.attach();
    rig.out.setAvailable(false);
    ASSERT_TRUE(playSequence(rig.s));
    EXPECT_EQ(rig.line.sent, plain.line.sent);
    EXPECT_TRUE(rig.s.sound.silentPlayTold);
}

TEST(PlaySound, AColumnsShowTimeIsWhereThePlayReachesIt)
{
    SoundRig rig;
    EXPECT_EQ(showSecondsOfColumn(rig.s, 1), 0);
    // The move's slots and its closing command.
    const double slot = 30.0 / 9600;
    EXPECT_NEAR(showSecondsOfColumn(rig.s, 2), 40.0, 2 * slot);
}

} // namespace
} // namespace kalvor::test
