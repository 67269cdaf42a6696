/*
 * Tests the step-time proposal on small sequences: it fills the dT row (row 2) from the servos'
 * moves and the velocities of the slider's class, or refuses and leaves that row as it was. A
 * fixture gives every servo one velocity, builds a sequence, puts the cursor on row 1 of a column
 * and reads back the dT row. Table-driven cases cover the interpolation codes, the slowest servo,
 * zero velocities and the refusals. Other tests check the status text, the selection and focus,
 * the running times in row 3 and the reason carried by the returned result.
 */
#include <gtest/gtest.h>

#include "app/editor_state.h"
#include "app/step_time_proposal.h"
#include "motion_fixture.h"
#include "support/robot_setup.h"

namespace kalvor::test {
namespace {

// Each test starts from slider speed 3, whose class is velocity index 2;
// SliderChoosesTheVelocityClass moves both together.
class AutotimeTest : public ::testing::Test {
protected:
    // Every servo has velocity 20 in the slider's class (3, Medium).
    void SetUp() override
    {
        s.view.speed = 3;
        for (int r = 4; r <= 11; ++r)
            s.robot.atRow(r).velocity[2] = 20;
    }

    // Runs Autotime at column j of the sequence and returns the dT row.
    std::vector<std::string> run(const std::vector<Col>& cols, int j)
    {
        // The cursor row and column must be set before proposeStepTimes, because the proposal
        // works on the current column.
        setSequence(s, cols);
        s.grid.setCurrentRow(1);
        s.grid.setCurrentColumn(j);
        proposeStepTimes(s);
        std::vector<std::string> dT;
        // Only the sequence's own columns are read, so the result has one entry per Col passed in,
        // and a column with no time stays "".
        for (int c = 1; c <= s.grid.columnCount() - 2; ++c)
            dT.push_back(s.grid.cell(2, c));
        return dT;
    }

    EditorState s;
};

struct TimeCase {
    const char* name;
    std::vector<Col> cols;
    // When true, every servo's velocity is set to zero before the run, which leaves only the count
    // of moving servos in the time.
    bool zeroVelocities;
    std::vector<std::string> dT;
};

void PrintTo(const TimeCase& c, std::ostream* os)
{
    *os << c.name;
}

class AutotimeTimes : public AutotimeTest, public ::testing::WithParamInterface<TimeCase> {};

// The step-time box must show the same time as the first column's dT.
TEST_P(AutotimeTimes, WritesTheStepTimes)
{
    const TimeCase& c = GetParam();
    if (c.zeroVelocities)
        setVelocities(s.robot, {0, 0, 0, 0, 0});
    EXPECT_EQ(run(c.cols, 1), c.dT);
    EXPECT_EQ(s.view.stepTimeText, c.dT[0]);
}

// A code 3 move spans three columns and writes two dT values. Code3UpAndBack gives 16 and 16, and
// the end column then stands at 0.10 + 0.16 + 0.16 = 0.42 s.
const TimeCase kTimes[] = {
    // t = 10, R(11.5) = 12.
    {"Code1", {col("1", "", {{1, 100}}), col("0", "", {{1, 185}})}, false, {"12", ""}},
    // t = 15, R(16.5) = 16.
    {"Code2", {col("2", "", {{1, 100}}), col("0", "", {{1, 185}})}, false, {"16", ""}},
    {"Code3Up", {col("3", "", {{1, 100}}), col("0", "", {{1, 110}}), col("0", "", {{1, 200}})}, false, {"4", "15", ""}},
    {"Code3UpAndBack",
     {col("3", "", {{1, 100}}), col("0", "", {{1, 185}}), col("0", "", {{1, 100}})},
     false,
     {"16", "16", ""}},
    {"Code1BackwardsSameTime", {col("1", "", {{1, 185}}), col("0", "", {{1, 100}})}, false, {"12", ""}},
    // The slowest servo counts, plus one hundredth per moving servo.
    {"Code1SlowestServo", {col("1", "", {{1, 100}, {2, 10}}), col("0", "", {{1, 185}, {2, 180}})}, false, {"22", ""}},
    // Velocities 0: only the count of moving servos is left.
    {"Code1ZeroVelocityOneServo", {col("1", "", {{1, 100}}), col("0", "", {{1, 185}})}, true, {"2", ""}},
    {"Code1ZeroVelocityTwoServos",
     {col("1", "", {{1, 100}, {2, 1}}), col("0", "", {{1, 185}, {2, 2}})},
     true,
     {"2", ""}},
    {"Code1ZeroVelocityThreeServos",
     {col("1", "", {{1, 100}, {2, 1}, {3, 1}}), col("0", "", {{1, 185}, {2, 2}, {3, 2}})},
     true,
     {"4", ""}},
    {"Code1NothingMoves", {col("1", "50"), col("0", "")}, false, {"0", ""}},
    {"Code3NothingMoves", {col("3", "50"), col("0", "50"), col("0", "")}, false, {"0", "1", ""}},
};

INSTANTIATE_TEST_SUITE_P(Examples, AutotimeTimes, ::testing::ValuesIn(kTimes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AutotimeTest, ReportsStepAndRecomputesTimes)
{
    const auto dT = run({col("1", "100"), col("2", "50"), col("1", "", {{1, 100}}), col("0", "7", {{1, 185}})}, 3);
    EXPECT_EQ(dT, (std::vector<std::string>{"100", "50", "12", "7"}));
    EXPECT_EQ(s.view.status, "Time for moving from 3 to 4 set.  ");
    EXPECT_EQ(s.view.stepTimeText, "12");
    // Row 3 holds the running sum of dT in seconds: 100 + 50 hundredths = 1.50, plus the new 12
    // gives 1.62, plus the kept 7 gives 1.69.
    EXPECT_EQ(s.grid.cell(3, 3), "1.62");
    EXPECT_EQ(s.grid.cell(3, 4), "1.69");
    // Rows 1..11 of the column stay selected; the grid gets the focus.
    EXPECT_EQ(s.grid.selectionStartRow(), 1);
    EXPECT_EQ(s.grid.selectionEndRow(), 11);
    EXPECT_EQ(s.grid.selectionStartColumn(), 3);
    EXPECT_EQ(s.grid.selectionEndColumn(), 3);
    EXPECT_EQ(s.grid.currentColumn(), 3);
    EXPECT_EQ(s.view.focus, FocusTarget::Grid);
}

// Column 1 keeps its 10, and column 2 gets its code 3 time of 16, so column 4 ends at 0.42.
TEST_F(AutotimeTest, Code3ReportsTheEndColumnAndLeavesBarAt0)
{
    run({col("1", "10"), col("3", "", {{1, 100}}), col("0", "", {{1, 185}}), col("0", "", {{1, 100}})}, 2);
    EXPECT_EQ(s.view.status, "Time for moving from 2 to 4 set.  ");
    EXPECT_EQ(s.view.stepTimeText, "16");
    EXPECT_EQ(s.view.progress, 0);
    EXPECT_EQ(s.grid.cell(3, 4), "0.42");
}

struct RefusalCase {
    const char* name;
    std::vector<Col> cols;
    int col;
    const char* status;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class AutotimeRefusals : public AutotimeTest, public ::testing::WithParamInterface<RefusalCase> {};

// A refusal writes no dT and leaves the selection on the column it was given.
TEST_P(AutotimeRefusals, WritesNothing)
{
    const RefusalCase& c = GetParam();
    std::vector<std::string> before;
    for (const Col& column : c.cols)
        before.push_back(column.dT);
    EXPECT_EQ(run(c.cols, c.col), before);
    EXPECT_EQ(s.view.status, c.status);
    EXPECT_EQ(s.grid.selectionStartColumn(), c.col);
    EXPECT_EQ(s.grid.selectionEndColumn(), c.col);
}

// Column 2 lies inside column 1's code 3 move. A code 1 move in the last column, or a code 3 move
// in the next-to-last column, has no end column to time against.
const RefusalCase kRefusals[] = {
    {"MiddleOfThreePointMove",
     {col("3", "5"), col("0", "9", {{1, 3}}), col("0", "")},
     2,
     "Cannot calculate dT where In is set to 0."},
    {"Code1AtLastColumn", {col("1", "5"), col("1", "9")}, 2, "Unable to determine time."},
    {"Code3AtNextToLastColumn", {col("1", "5"), col("3", "9"), col("0", "")}, 2, "Unable to determine time."},
};

INSTANTIATE_TEST_SUITE_P(Refusals, AutotimeRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AutotimeTest, CellThatIsNotANumberStopsNothingElse)
{
    std::vector<Col> cols{col("1", "5", {{1, 10}}), col("0", "")};
    // An unreadable position in the end column makes the proposal refuse, and the 5 already in
    // column 1 is kept.
    cols[1].pos[3] = "1.2.3";
    EXPECT_EQ(run(cols, 1), (std::vector<std::string>{"5", ""}));
    EXPECT_EQ(s.view.status, "Unable to determine time.");
}

TEST_F(AutotimeTest, TheResultSaysWhyNoTimeWasProposed)
{
    std::vector<Col> notANumber{col("1", "5", {{1, 10}}), col("0", "")};
    notANumber[1].pos[3] = "1.2.3";
    const struct {
        std::vector<Col> cols;
        int col;
        const char* reason; // empty: a time was proposed
    } cases[] = {
        {{col("1", "", {{1, 100}}), col("0", "", {{1, 185}})}, 1, ""},
        {{col("3", "5"), col("0", "9", {{1, 3}}), col("0", "")}, 2, "In is 0 at this step"},
        {{col("1", "5"), col("1", "9")}, 2, "the move has no end step"},
        {{col("1", "5"), col("3", "9"), col("0", "")}, 2, "the move has no end step"},
        {notANumber, 1, "a value of the move is not a number"},
        {{col("4", "5"), col("0", "")}, 1, "the step has no interpolation code"},
        {{col("x", "5"), col("0", "")}, 1, "the step has no interpolation code"},
    };
    for (const auto& c : cases) {
        setSequence(s, c.cols);
        s.grid.setCurrentRow(1);
        s.grid.setCurrentColumn(c.col);
        // A stale status is set first, so the check on r.status can only pass if the result
        // carries the status that the proposal itself wrote.
        s.setStatus("before");
        const CommandResult r = proposeStepTimes(s);
        // Success and an empty reason go together. Codes 4 and "x" are both refused as having no
        // interpolation code.
        EXPECT_EQ(r.succeeded, *c.reason == 0) << c.reason;
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(r.status, s.view.status);
    }
}

// Speed 5 reads velocity index 4. A velocity of 40 there doubles t from 10 to 20, and the proposal
// becomes 22 instead of 12.
TEST_F(AutotimeTest, SliderChoosesTheVelocityClass)
{
    s.view.speed = 5;
    for (int r = 4; r <= 11; ++r)
        s.robot.atRow(r).velocity[4] = 40;
    // t = 20, R(21.5) = 22.
    EXPECT_EQ(run({col("1", "", {{1, 100}}), col("0", "", {{1, 185}})}, 1), (std::vector<std::string>{"22", ""}));
}

} // namespace
} // namespace kalvor::test
