/*
 * Tests Play all Sequence and Play one Step On Line, against a fake serial line driven by a
 * virtual clock. The fixture puts a session On Line on a sequence with the servos, the current
 * cell and the selection on one column, then clears the line's log so that only the play's bytes
 * are recorded. streamOf generates the expected stream separately from a copy of the grid, and the
 * tests compare the bytes sent, the status and result reason, and where the servos, current column
 * and selection end. Stops are made through the session's interrupt flag, set from the
 * onWorkProgress callback as the clock or the bytes sent advance; the failure cases are
 * parameterised and must send nothing and change nothing.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "app/editor_state.h"
#include "app/modes.h"
#include "app/playback_commands.h"
#include "motion/stream_generator.h"
#include "app/selection_stream.h"
#include "motion_fixture.h"
#include "support/fake_line.h"
#include "support/robot_setup.h"
#include "support/scripted_prompter.h"

namespace kalvor::test {
namespace {

class PlaybackTest : public ::testing::Test {
protected:
    // The sequence, On Line, servos at column 1; the line's log starts here.
    void setUpOnLine(const std::vector<Col>& cols, int baud = 2400)
    {
        // The session uses the fixture's line, clock and prompter, so the test sees every write
        // with its virtual time.
        s.line = &line;
        s.clock = &clock;
        s.prompter = &prompter;
        test::setLimits(s.robot, 0, 255);
        test::setHomes(s.robot, 0, 127);
        setSequence(s, cols);
        line.forceOpen();
        // goOnLine needs the line open, hence forceOpen first; the ASSERT stops the test if the
        // session is not On Line.
        goOnLine(s);
        ASSERT_TRUE(s.onLine());
        // The speed is set after going On Line, so every play uses the given baud rate.
        s.robot.baudRate = static_cast<std::int16_t>(baud);
        standAt(1);
        // The log is cleared last, so whatever going On Line sent is not counted in the play's
        // bytes.
        line.clearLog();
    }

    // Servos, current cell and selection on one column, as On Line keeps them.
    void standAt(int col)
    {
        s.vars.servosAtColumn = static_cast<std::int16_t>(col);
        s.grid.setCurrentRow(1);
        s.grid.setCurrentColumn(col);
        s.grid.select(1, col, 11, col);
    }

    // The stream of a block of the grid's own columns, generated apart.
    std::string streamOf(int firstCol, int lastCol, int ply)
    {
        // A separate state copies the grid and the speed, so generating the expected stream leaves
        // s and its output stream untouched.
        EditorState other;
        other.robot.baudRate = s.robot.baudRate;
        other.grid = s.grid;
        other.grid.select(1, firstCol, 11, lastCol);
        // The ply is passed through as given; the callers pass the number of columns in the block.
        generateSelectionStream(other, other.grid.selectionBlock(), ply);
        return other.vars.outputStream;
    }

    // A snapshot of rows 0..11 of every column, used to prove that a failed play changed no cell.
    std::vector<std::string> cells() const
    {
        std::vector<std::string> out;
        for (int c = 0; c < s.grid.columnCount(); ++c)
            for (int r = 0; r <= 11; ++r)
                out.push_back(s.grid.cell(r, c));
        return out;
    }

    void expectSelection(int col)
    {
        EXPECT_EQ(s.grid.selectionStartRow(), 1);
        EXPECT_EQ(s.grid.selectionEndRow(), 11);
        EXPECT_EQ(s.grid.selectionStartColumn(), col);
        EXPECT_EQ(s.grid.selectionEndColumn(), col);
    }

    VirtualClock clock;
    FakeLine line{&clock};
    ScriptedPrompter prompter;
    EditorState s;
};

// Code 3 at step 2 with code 0 at step 3 makes a 3-point move over steps 2..4.
const std::vector<Col> kFiveSteps{
    col("1", "10", {{1, 100}, {2, 40}}), col("3", "5", {{1, 104}, {2, 60}}), col("0", "5", {{1, 110}, {2, 60}}),
    col("2", "20", {{1, 100}, {2, 30}}), col("0", "", {{1, 120}, {2, 30}}),
};

TEST_F(PlaybackTest, PlayAllFromColumn1SendsOnlyTheStream)
{
    setUpOnLine({col("1", "10", {{1, 100}}), col("0", "", {{1, 104}})});
    // The selection's start column does not matter: the stream starts at 1.
    s.grid.setSelectionStartColumn(2);
    playSequence(s);
    // These are the same 8 commands as the export's 2400 baud file: 0.1 s at 80 commands a second.
    EXPECT_EQ(decode(line.sent),
              (Commands{{0, 100}, {0, 101}, {0, 102}, {0, 102}, {0, 102}, {0, 103}, {0, 104}, {0, 104}}));
    EXPECT_EQ(s.view.status, "Done.");
    EXPECT_EQ(s.vars.servosAtColumn, 2);
    EXPECT_EQ(s.grid.currentColumn(), 2);
    expectSelection(2);
    EXPECT_EQ(s.view.focus, FocusTarget::Grid);
    EXPECT_TRUE(s.onLine());
}

TEST_F(PlaybackTest, PlayAllFromColumn4ReturnsToColumn1First)
{
    setUpOnLine(kFiveSteps);
    standAt(4);
    playSequence(s);
    const std::string stream = streamOf(1, 5, 5);
    ASSERT_FALSE(stream.empty());
    ASSERT_GE(line.sent.size(), stream.size());
    // Whatever the mode switches sent, the stream comes last and whole.
    EXPECT_EQ(line.sent.substr(line.sent.size() - stream.size()), stream);
    EXPECT_EQ(s.vars.servosAtColumn, 5);
    EXPECT_EQ(s.grid.currentColumn(), 5);
    expectSelection(5);
    EXPECT_EQ(s.view.status, "Done.");
    EXPECT_TRUE(s.onLine());
}

TEST_F(PlaybackTest, DoneComesWhenTheLineHasCarriedTheStreamAndAStopEndsItAtACommand)
{
    setUpOnLine(kFiveSteps); // 2400 baud
    // The line is reopened at 2400 baud so that its timing is paced in virtual time.
    line.open(1, "2400,N,8,1", 1024, nullptr);
    const std::string stream = streamOf(1, 5, 5);
    const double t0 = clock.now;
    playSequence(s);
    ASSERT_EQ(line.sent, stream);
    EXPECT_EQ(s.view.status, "Done.");
    // At 2400 baud, 240 bytes go out each second, so Done may come only after the whole stream's
    // time.
    EXPECT_GE(clock.now - t0, static_cast<double>(stream.size()) / 240.0);
    for (const auto& w : line.writes)
        EXPECT_LE(w.bytes.size(), 9u); // 40 ms at 2400 baud

    // A stop asked for half-way (a signal in kalvor-cli) ends the send after
    // a whole command and reports it as such, not as a failed line.
    std::atomic<bool> stop{false};
    s.interrupt = &stop;
    standAt(1);
    line.clearLog();
    // Dividing by 480 gives half the stream's time, measured from now.
    const double half = clock.now + static_cast<double>(stream.size()) / 480.0;
    // The flag is raised from progress callbacks once the virtual clock passes the half-way point.
    s.onWorkProgress = [&] { stop = clock.now >= half; };
    playSequence(s);
    // Half-way through five steps: within a middle step.
    EXPECT_EQ(s.view.status, "Stopped at step " + std::to_string(s.vars.servosAtColumn) + ".");
    EXPECT_GE(s.vars.servosAtColumn, 2);
    EXPECT_LE(s.vars.servosAtColumn, 4);
    EXPECT_GT(line.sent.size(), stream.size() / 3);
    EXPECT_LT(line.sent.size(), stream.size() * 2 / 3);
    // A stop ends on a command boundary, so the bytes sent are a whole number of three-byte
    // commands and a prefix of the stream.
    EXPECT_EQ(line.sent.size() % 3, 0u);
    EXPECT_EQ(line.sent, stream.substr(0, line.sent.size()));
    EXPECT_TRUE(line.isOpen());
    EXPECT_EQ(s.grid.currentColumn(), s.vars.servosAtColumn);
}

TEST_F(PlaybackTest, PlayAllOfOneColumnSendsNothing)
{
    // With a single column there is no move, so Play all sends nothing and still reports Done.
    setUpOnLine({col("0", "", {{1, 100}})});
    playSequence(s);
    EXPECT_TRUE(line.sent.empty());
    EXPECT_EQ(s.view.status, "Done.");
    EXPECT_EQ(s.vars.servosAtColumn, 1);
}

TEST_F(PlaybackTest, PlayOneStepCode1MovesOneColumn)
{
    setUpOnLine({col("1", "50", {{3, 10}}), col("2", "10", {{3, 90}}), col("0", "", {{3, 0}})});
    playOneStep(s);
    EXPECT_EQ(line.sent, streamOf(1, 2, 2));
    // dT 50 is 0.5 s, at 80 commands a second (2400 baud).
    EXPECT_EQ(decode(line.sent).size(), 40u); // 0.5 s at 80 commands a second
    EXPECT_EQ(s.vars.servosAtColumn, 2);
    EXPECT_EQ(s.grid.currentColumn(), 2);
    expectSelection(2);
    EXPECT_EQ(s.view.status, "Done.");
    // The step time shown becomes the dT of the new current column 2.
    EXPECT_EQ(s.view.stepTimeText, "10");
    EXPECT_EQ(s.view.focus, FocusTarget::Grid);

    // And on from there with code 2.
    line.clearLog();
    playOneStep(s);
    EXPECT_EQ(line.sent, streamOf(2, 3, 2));
    EXPECT_EQ(s.vars.servosAtColumn, 3);
}

TEST_F(PlaybackTest, PlayOneStepCode3PlaysThreeColumnsAsOneMove)
{
    setUpOnLine({col("3", "5", {{1, 100}}), col("0", "5", {{1, 110}}), col("1", "9", {{1, 100}}), col("0", "")});
    playOneStep(s);
    EXPECT_EQ(decode(line.sent),
              (Commands{{0, 102}, {0, 106}, {0, 109}, {0, 110}, {0, 109}, {0, 106}, {0, 102}, {0, 100}}));
    EXPECT_EQ(s.vars.servosAtColumn, 3);
    EXPECT_EQ(s.grid.currentColumn(), 3);
    expectSelection(3);
}

TEST_F(PlaybackTest, PlayOneStepOnMiddleColumnSendsNothing)
{
    // Column 2 is the middle point of a 3-point move, so Play one Step there sends nothing but
    // still reports Done.
    setUpOnLine({col("3", "5", {{1, 100}}), col("0", "7", {{1, 110}}), col("1", "9", {{1, 100}}), col("0", "")});
    standAt(2);
    playOneStep(s);
    EXPECT_TRUE(line.sent.empty());
    EXPECT_EQ(s.vars.servosAtColumn, 2);
    EXPECT_EQ(s.grid.currentColumn(), 2);
    expectSelection(2);
    EXPECT_EQ(s.view.status, "Done.");
}

TEST_F(PlaybackTest, PlayOneStepWithoutStepTimeAsksForIt)
{
    setUpOnLine({col("1", "", {{1, 100}}), col("0", "", {{1, 104}})});
    s.grid.select(1, 1, 11, 1);
    playOneStep(s);
    EXPECT_TRUE(line.sent.empty());
    EXPECT_EQ(s.view.status, "Please enter dT first.");
    // The current cell moves to the empty dT cell, row 2, of the current column.
    EXPECT_EQ(s.grid.currentRow(), 2);
    EXPECT_EQ(s.grid.currentColumn(), 1);
    expectSelection(1);
    EXPECT_EQ(s.vars.servosAtColumn, 1);
    EXPECT_EQ(s.view.focus, FocusTarget::Grid);
}

struct FailureCase {
    // Used as the test name.
    const char* name;
    std::vector<Col> cols;
    // The column the servos, the current cell and the selection stand at before the play.
    int startCol;
    // true runs Play all Sequence, false runs Play one Step.
    bool playAll;
    const char* status;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlaybackFailures : public PlaybackTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PlaybackFailures, SendNothingAndKeepEverything)
{
    const FailureCase& c = GetParam();
    setUpOnLine(c.cols);
    standAt(c.startCol);
    const auto before = cells();
    if (c.playAll)
        playSequence(s);
    else
        playOneStep(s);
    EXPECT_TRUE(line.sent.empty());
    EXPECT_EQ(s.view.status, c.status);
    EXPECT_EQ(cells(), before);
    EXPECT_TRUE(s.onLine());
    EXPECT_EQ(s.vars.servosAtColumn, c.startCol);
    EXPECT_EQ(s.grid.currentColumn(), c.startCol);
    expectSelection(c.startCol);
    // A failure leaves no generated stream behind in the session.
    EXPECT_TRUE(s.vars.outputStream.empty());
}

// A pasted step time that is not a number: going On Line clamps positions but
// leaves step times as they are, so this one reaches the generator.
std::vector<Col> withBadCell(std::vector<Col> cols, int col)
{
    cols[col - 1].dT = "1.2.3";
    return cols;
}

// n columns of code 1 with dT 1; the last one closes the sequence with code 0.
std::vector<Col> manySteps(int n)
{
    std::vector<Col> cols(n, col("1", "1"));
    cols.back().in = "0";
    return cols;
}

// The 3-point move at step 2 takes 30000 + 3000 in dT, which is refused as too long.
const std::vector<Col> kLongThreePoint{col("1", "10", {{1, 100}}), col("3", "30000", {{1, 104}}),
                                       col("0", "3000", {{1, 200}}), col("0", "")};

const FailureCase kFailures[] = {
    {"PlayAllCellNotANumber", withBadCell(kFiveSteps, 4), 1, true,
     "Cannot play: step 4 has a value that is not a number: \"1.2.3\" in row 2 (dT)."},
    {"PlayAllThreePointTooLong", kLongThreePoint, 1, true, "Cannot play: 3-point move at step 2 is too long."},
    {"PlayAllTooManySteps", manySteps(501), 1, true, "Cannot play: more than 500 steps."},
    {"PlayOneThreePointTooLong", kLongThreePoint, 2, false, "Cannot play: 3-point move at step 2 is too long."},
    {"PlayOneCellNotANumber", withBadCell(kFiveSteps, 5), 4, false,
     "Cannot play: step 5 has a value that is not a number: \"1.2.3\" in row 2 (dT)."},
};

INSTANTIATE_TEST_SUITE_P(Failures, PlaybackFailures, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlaybackTest, LostLineIsNotReportedAsDone)
{
    setUpOnLine(kFiveSteps);
    // Writes fail from now on; the servos must not be reported as having reached a new column.
    line.failWrites = true;
    playOneStep(s);
    EXPECT_EQ(s.view.status, "Playback stopped: the serial line failed.");
    EXPECT_EQ(s.vars.servosAtColumn, 1);
    playSequence(s);
    EXPECT_EQ(s.view.status, "Playback stopped: the serial line failed.");
    EXPECT_EQ(s.vars.servosAtColumn, 1);
}

TEST_F(PlaybackTest, NothingPlaysOffLine)
{
    setUpOnLine(kFiveSteps);
    goOffLine(s);
    standAt(1);
    line.clearLog();
    s.setStatus("before");
    playSequence(s);
    playOneStep(s);
    EXPECT_TRUE(line.sent.empty());
    // Off Line, neither command changes the status.
    EXPECT_EQ(s.view.status, "before");
    EXPECT_EQ(s.vars.servosAtColumn, 1);
}

TEST_F(PlaybackTest, ResultsTellDoneFromEachFailureAndWhy)
{
    setUpOnLine(kFiveSteps);
    const auto expectResult = [&](const CommandResult& r, bool succeeded, const std::string& reason) {
        EXPECT_EQ(r.succeeded, succeeded) << r.status;
        EXPECT_EQ(r.reason, reason);
        // Each result's status is also the one shown in the view.
        EXPECT_EQ(r.status, s.view.status);
    };
    expectResult(playOneStep(s), true, "");
    EXPECT_EQ(s.view.status, "Done.");

    standAt(1);
    s.grid.setCell(2, 1, "");
    expectResult(playOneStep(s), false, "the step has no dT");
    s.grid.setCell(2, 1, "1.2.3");
    expectResult(playOneStep(s), false, "step 1 has a value that is not a number: \"1.2.3\" in row 2 (dT)");
    expectResult(playSequence(s), false, "step 1 has a value that is not a number: \"1.2.3\" in row 2 (dT)");
    s.grid.setCell(2, 1, "10");

    line.failWrites = true;
    // A failed write takes the session off the line, so the next two calls are refused as not On
    // Line, and they leave the status as it was.
    expectResult(playSequence(s), false, kLineFailedReason);
    s.setStatus("before");
    expectResult(playSequence(s), false, kNotOnLineReason);
    expectResult(playOneStep(s), false, kNotOnLineReason);
    EXPECT_EQ(s.view.status, "before");

    line.failWrites = false;
    line.forceOpen();
    ASSERT_TRUE(goOnLine(s).succeeded);
    // The stop flag is raised before the call, so the play stops at step 1, the servos' starting
    // column.
    std::atomic<bool> stop{true};
    s.interrupt = &stop;
    expectResult(playSequence(s), false, kStoppedReason);
    EXPECT_EQ(s.view.status, "Stopped at step 1.");
}

// The playhead and the command line's progress count the bytes written while
// `playing` holds: the stream's, never the moves that bring the servos to
// step 1 first.
TEST_F(PlaybackTest, PlayingHoldsWhileTheStreamGoesOutAndOnlyThen)
{
    setUpOnLine(kFiveSteps);
    standAt(4);
    // Each entry records the bytes sent so far and the playing flag at one progress callback.
    std::vector<std::pair<std::size_t, bool>> pumps; // bytes sent so far, playing
    s.onWorkProgress = [&] { pumps.emplace_back(line.sent.size(), s.playing); };
    ASSERT_TRUE(playSequence(s).succeeded);
    EXPECT_FALSE(s.playing);
    // The stream comes last, so the bytes before this offset are the moves that bring the servos
    // to step 1.
    const std::size_t streamStart = line.sent.size() - streamOf(1, 5, 5).size();
    bool sawPlaying = false, sawMoving = false;
    for (const auto& [sent, playing] : pumps) {
        if (playing)
            EXPECT_GE(sent, streamStart);
        else
            EXPECT_LE(sent, streamStart);
        (playing ? sawPlaying : sawMoving) = true;
    }
    // Both kinds of callback must occur, otherwise the loop above would prove nothing.
    EXPECT_TRUE(sawPlaying);
    EXPECT_TRUE(sawMoving);
}

} // namespace
} // namespace kalvor::test
