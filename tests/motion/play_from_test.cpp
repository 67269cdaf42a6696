// Play from Current Step and Loop: the bytes they send, against Play all
// Sequence of the same columns and against a stop.
#include <gtest/gtest.h>

#include <atomic>

#include "app/editing.h"
#include "app/editor_state.h"
#include "app/live_moves.h"
#include "app/modes.h"
#include "app/play_modes.h"
#include "app/playback_commands.h"
#include "app/selection_stream.h"
#include "motion_fixture.h"
#include "support/fake_line.h"
#include "support/robot_setup.h"
#include "support/scripted_prompter.h"

namespace kalvor::test {
namespace {

// A session On Line on a sequence, servos at column 1, the line's log empty.
struct Rig {
    VirtualClock clock;
    FakeLine line{&clock};
    ScriptedPrompter prompter;
    EditorState s;

    explicit Rig(const std::vector<Col>& cols)
    {
        s.line = &line;
        s.clock = &clock;
        s.prompter = &prompter;
        setLimits(s.robot, 0, 255);
        setHomes(s.robot, 0, 127);
        setSequence(s, cols);
        line.forceOpen();
        goOnLine(s);
        EXPECT_TRUE(s.onLine());
        EXPECT_EQ(s.vars.servosAtColumn, 1);
        line.clearLog();
    }
};

// A 3-point move over steps 2..4 among 2-point ones.
const std::vector<Col> kSteps{
    col("1", "10", {{1, 100}, {2, 40}}), col("3", "8", {{1, 104}, {2, 60}}), col("0", "6", {{1, 140}, {2, 60}}),
    col("2", "12", {{1, 100}, {2, 30}}), col("2", "9", {{1, 70}, {2, 90}}),  col("0", "", {{1, 120}, {2, 30}}),
};

TEST(PlayFrom, CurrentStepSendsTheColumnMoveThenPlayAllOfTheSequenceCutThere)
{
    for (int from = 1; from <= 6; ++from) {
        SCOPED_TRACE("from step " + std::to_string(from));
        Rig played(kSteps);
        played.s.grid.setCurrentColumn(from);
        EXPECT_TRUE(playFromCurrentStep(played.s));
        EXPECT_EQ(played.s.view.status, "Done.");
        EXPECT_EQ(played.s.vars.servosAtColumn, 6);

        // The same as a click on the step, then Play all of what is left.
        Rig clicked(kSteps);
        gridClick(clicked.s, 1, from);
        const std::vector<Col> rest(kSteps.begin() + (from - 1), kSteps.end());
        Rig cut(rest);
        EXPECT_TRUE(playSequence(cut.s));
        EXPECT_EQ(played.line.sent, clicked.line.sent + cut.line.sent);
        if (from < 6)
            EXPECT_FALSE(cut.line.sent.empty());
    }
}

TEST(PlayFrom, LoopReplaysTheSameBytesUntilAStopAtACommandBoundary)
{
    // One play of the whole sequence, and the glide from its last step back
    // to its first.
    Rig once(kSteps);
    playSequence(once.s);
    const std::string stream = once.line.sent;
    once.line.clearLog();
    ASSERT_TRUE(moveServosBetweenColumns(once.s, 6, 1));
    const std::string back = once.line.sent;
    ASSERT_FALSE(back.empty());

    Rig looped(kSteps);
    toggleLoop(looped.s);
    std::atomic<bool> stop{false};
    looped.s.interrupt = &stop;
    // Half-way through the third play.
    const std::size_t at = 2 * (stream.size() + back.size()) + stream.size() / 2;
    looped.s.onWorkProgress = [&] { stop = looped.line.sent.size() >= at; };
    const CommandResult r = playAllSequence(looped.s);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.reason, kStoppedReason);
    const std::string& sent = looped.line.sent;
    EXPECT_GE(sent.size(), at);
    EXPECT_LT(sent.size(), at + 30); // within the line's small lead
    EXPECT_EQ(sent.size() % 3, 0u);
    std::string expected;
    while (expected.size() < sent.size())
        expected += stream + back;
    EXPECT_EQ(sent, expected.substr(0, sent.size()));
    EXPECT_EQ(looped.s.view.status, "Stopped at step " + std::to_string(looped.s.vars.servosAtColumn) + ".");
    EXPECT_TRUE(looped.s.onLine());

    // Unchecked, Play all plays once.
    toggleLoop(looped.s);
    looped.s.interrupt = nullptr;
    looped.s.onWorkProgress = {};
    gridClick(looped.s, 1, 1);
    looped.line.clearLog();
    looped.s.grid.setCurrentColumn(1);
    EXPECT_TRUE(playAllSequence(looped.s));
    EXPECT_EQ(looped.line.sent, stream);
}

} // namespace
} // namespace kalvor::test
