// The servo captions dialog's core: loading, the mirror labels, cleaning, and
// OK applying the captions to the main window.
#include <gtest/gtest.h>

#include "app/editor_state.h"
#include "app/dialogs/captions_form.h"
#include "storage/record_line.h"
#include "support/robot_setup.h"

using namespace kalvor;

namespace {

struct CaptionsFixture : ::testing::Test {
    EditorState s;
    CaptionsFixture()
    {
        s.grid.setColumnCount(6); // four data columns and the spare
        for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
            s.robot.atRow(r).caption = "S" + std::to_string(r - 3);
            s.grid.setCell(r, 0, std::to_string(r - 3));
        }
        s.vars.servosAtColumn = 3;
        s.grid.setCurrentRow(2);
        s.grid.setCurrentColumn(1);
    }
};

TEST_F(CaptionsFixture, LoadingShowsTitleCaptionsAndLabels)
{
    s.vars.configFilePath = "Default.CFG";
    CaptionsForm d = loadCaptionsForm(s);
    EXPECT_EQ(d.title, "Servos Caption - Default.CFG");
    EXPECT_EQ(d.captions[2], "S3");
    EXPECT_EQ(d.servoLabels[7], "S8");
    s.vars.configFilePath.clear();
    EXPECT_EQ(loadCaptionsForm(s).title, "Servos Caption");
}

TEST_F(CaptionsFixture, BoxesAreCleanedAndMirrored)
{
    CaptionsForm d = loadCaptionsForm(s);
    EXPECT_EQ(editCaption(d, 2, "Elbow"), "Elbow");
    EXPECT_EQ(d.servoLabels[2], "Elbow");
    // A pasted TAB, CR or LF is dropped and a double quote gets its stand-in,
    // so the caption can always be stored.
    const std::string clean = editCaption(d, 0, "Le\"ft\tHip\r\n");
    EXPECT_EQ(clean, std::string("Le") + std::string(kQuoteStandIn) + "ftHip");
    EXPECT_EQ(d.servoLabels[0], clean);
    EXPECT_EQ(d.captions[0], clean);
}

TEST_F(CaptionsFixture, OkAppliesCaptionsToLabelsAndGrid)
{
    CaptionsForm d = loadCaptionsForm(s);
    editCaption(d, 2, "Elbow");
    editCaption(d, 5, "");
    acceptCaptions(s, d);
    EXPECT_TRUE(d.closed && d.accepted);
    EXPECT_EQ(s.robot.atRow(6).caption, "Elbow");
    EXPECT_EQ(s.view.servoLabels[2], "Elbow");
    EXPECT_EQ(s.grid.cell(6, 0), "Elbow");
    // An empty caption leaves both places empty; the number does not come back.
    EXPECT_EQ(s.robot.atRow(9).caption, "");
    EXPECT_EQ(s.view.servoLabels[5], "");
    EXPECT_EQ(s.grid.cell(9, 0), "");
    EXPECT_EQ(s.grid.cell(4, 0), "S1");
    EXPECT_EQ(s.grid.currentColumn(), 3);
    EXPECT_EQ(s.grid.currentRow(), 11);
}

TEST_F(CaptionsFixture, OkWithAllBoxesEmptyBlanksEverything)
{
    CaptionsForm d = loadCaptionsForm(s);
    for (int i = 0; i < 8; ++i)
        editCaption(d, i, "");
    acceptCaptions(s, d);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        EXPECT_EQ(s.grid.cell(r, 0), "");
        EXPECT_EQ(s.view.servoLabels[r - 4], "");
    }
}

TEST_F(CaptionsFixture, CancelTouchesNothing)
{
    const auto table = test::captionsOf(s.robot);
    CaptionsForm d = loadCaptionsForm(s);
    editCaption(d, 2, "Elbow");
    cancelCaptions(d);
    EXPECT_TRUE(d.closed);
    EXPECT_FALSE(d.accepted);
    EXPECT_EQ(test::captionsOf(s.robot), table);
    EXPECT_EQ(s.view.servoLabels[2], "3");
    EXPECT_EQ(s.grid.cell(6, 0), "3");
    EXPECT_EQ(s.grid.currentColumn(), 1);
}

} // namespace
