// Record Take in the core: a recorded take becomes steps in the grid that
// play it back within the tolerance, after the current column or in place of
// the selected ones, as one undoable edit.
#include <gtest/gtest.h>

#include <cmath>

#include "app/editor_state.h"
#include "app/record_take.h"
#include "app/session_history.h"
#include "live/take_fixture.h"
#include "motion/motion_fixture.h"
#include "sequence/numbers.h"
#include "support/scripted_prompter.h"

namespace kalvor {
namespace {

using test::col;

struct RecordTake : ::testing::Test {
    EditorState s;
    test::ScriptedPrompter prompter;

    void SetUp() override
    {
        s.prompter = &prompter;
        test::setSequence(s, {col("1", "50"), col("2", "80", {{1, 60}}), col("1", "30", {{1, 90}}), col("0", "0")});
        s.grid.setCurrentColumn(2);
        s.grid.select(1, 2, 1, 2);
        startHistory(s, true);
    }

    // Servo 3 swings while the others hold where column 2 stands.
    Take swing(double seconds) const
    {
        SlotPositions start = test::allAt(127);
        start[0] = 60;
        return test::recordThroughLine(
            [](int servo, std::size_t n) {
                return servo == 2 ? std::optional<double>(127 + 80 * std::sin(static_cast<double>(n) / 150))
                                  : std::nullopt;
            },
            static_cast<std::size_t>(seconds * 320), 9600, start);
    }

    TakeStep stepAt(int k) const
    {
        TakeStep st{cellIntOr0(s.grid.cell(1, k)), cellIntOr0(s.grid.cell(2, k)), {}};
        for (int r = 4; r <= 11; ++r)
            st.positions[static_cast<std::size_t>(r - 4)] = static_cast<std::uint8_t>(cellIntOr0(s.grid.cell(r, k)));
        return st;
    }

    // The columns first..last played as the grid would play them, against
    // the take: the largest distance at any slot.
    int strayFrom(const Take& take, int first, int last) const
    {
        std::vector<TakeStep> steps;
        for (int k = first; k <= last; ++k)
            steps.push_back(stepAt(k));
        const auto played = playedSlots(steps, take.baudRate);
        int worst = 0;
        for (std::size_t i = 1; i <= take.samples.size(); ++i)
            for (std::size_t j = 0; j < 8; ++j)
                worst = std::max(worst, std::abs(played[std::min(i, played.size()) - 1][j] - take.at(i)[j]));
        return worst;
    }
};

TEST_F(RecordTake, AfterTheCurrentColumnAsOneUndoableEdit)
{
    const EditorSnapshot before = captureEditorState(s);
    const Take take = swing(4);
    ASSERT_TRUE(finishRecordTake(s, take));
    recordEdit(s, {kRecordTakeCaption, ""});

    // The take starts where column 2 stands, so column 2 leads into it; the
    // take's last column hands on column 2's old move to the old column 3.
    const int added = s.lastDataCol() - 4;
    ASSERT_GT(added, 2);
    const int end = 2 + added;
    EXPECT_EQ(s.grid.selectionStartColumn(), 3);
    EXPECT_EQ(s.grid.selectionEndColumn(), end);
    EXPECT_LE(strayFrom(take, 2, end), 2);
    EXPECT_EQ(s.grid.cell(2, end), "80");
    EXPECT_EQ(s.grid.cell(1, end), "2");
    EXPECT_EQ(s.grid.cell(4, end + 1), "90"); // the old column 3 follows
    EXPECT_EQ(s.grid.cell(0, end + 1), formatInt(end + 1));
    EXPECT_EQ(s.grid.cell(3, s.lastDataCol()), // cumulative times run on
              formatSingle(static_cast<float>(cellNumberOr0(s.grid.cell(3, s.lastDataCol() - 1)) +
                                              cellNumberOr0(s.grid.cell(2, s.lastDataCol())) / 100)));
    EXPECT_EQ(s.grid.cell(0, s.grid.columnCount() - 1), "");

    EXPECT_EQ(s.history.undoCaption(), "Record Take");
    ASSERT_TRUE(undoEdit(s));
    EXPECT_EQ(captureEditorState(s).rows, before.rows);
}

TEST_F(RecordTake, InPlaceOfSelectedColumns)
{
    s.grid.selectSteps(2, 3);
    const Take take = swing(2);
    const TakeReduction red = reduceTake(take);
    ASSERT_TRUE(finishRecordTake(s, take));
    EXPECT_EQ(s.lastDataCol(), 4 - 2 + static_cast<int>(red.steps.size()));
    EXPECT_EQ(stepAt(2).positions, take.start);
    EXPECT_LE(strayFrom(take, 2, 1 + static_cast<int>(red.steps.size())), 2);
    EXPECT_EQ(s.grid.cell(4, 1), "127"); // column 1 untouched
}

TEST_F(RecordTake, WhenItDoesNotFitTheUserIsOfferedALargerTolerance)
{
    const Take take = swing(4);
    // Columns it needs: the take continues the current column, which stands
    // where it starts.
    const int needs = static_cast<int>(reduceTake(take).steps.size()) - 1;
    ASSERT_GT(needs, 3);
    const int room = needs - 1;
    std::vector<test::Col> many(static_cast<std::size_t>(500 - room), col("1", "10"));
    many[1] = col("1", "10", {{1, 60}});
    test::setSequence(s, many);
    s.grid.setCurrentColumn(2);
    startHistory(s, true);
    ASSERT_TRUE(toleranceThatFits(take, 2, room + 1));

    prompter.answers = {MsgAnswer::Cancel};
    EXPECT_FALSE(finishRecordTake(s, take));
    ASSERT_EQ(prompter.boxes.size(), 1u);
    const std::string& text = prompter.boxes[0].text;
    EXPECT_NE(text.find("needs " + formatInt(needs) + " steps"), std::string::npos) << text;
    EXPECT_NE(text.find("room for " + formatInt(room)), std::string::npos) << text;
    EXPECT_EQ(s.lastDataCol(), 500 - room);
    EXPECT_EQ(s.view.status, "Take not kept.");

    prompter.answers = {MsgAnswer::Ok};
    ASSERT_TRUE(finishRecordTake(s, take));
    EXPECT_LE(s.lastDataCol(), 500);
    EXPECT_GT(s.lastDataCol(), 500 - room);
}

} // namespace
} // namespace kalvor
