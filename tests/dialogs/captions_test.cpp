// The servo captions dialog's core: loading, the mirror labels, cleaning, and
// OK applying the captions to the main window.
#include <gtest/gtest.h>

#include "app/session.h"
#include "dialogs/captions.h"
#include "storage/record_line.h"

using namespace kalvor;

namespace {

struct CaptionsFixture : ::testing::Test {
    Session s;
    CaptionsFixture()
    {
        s.Grid1.setCols(6); // four data columns and the spare
        for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
            s.vars.CaptionTable[1][r] = "S" + std::to_string(r - 3);
            s.Grid1.setCell(r, 0, std::to_string(r - 3));
        }
        s.vars.ServoColumn = 3;
        s.Grid1.setRow(2);
        s.Grid1.setCol(1);
    }
};

TEST_F(CaptionsFixture, LoadingShowsTitleCaptionsAndLabels)
{
    s.vars.ConfigFileName = "Default.CFG";
    CaptionsDialog d = loadCaptionsDialog(s);
    EXPECT_EQ(d.title, "Servos Caption - Default.CFG");
    EXPECT_EQ(d.txtCaption[2], "S3");
    EXPECT_EQ(d.lblMove[7], "S8");
    s.vars.ConfigFileName.clear();
    EXPECT_EQ(loadCaptionsDialog(s).title, "Servos Caption");
}

TEST_F(CaptionsFixture, BoxesAreCleanedAndMirrored)
{
    CaptionsDialog d = loadCaptionsDialog(s);
    EXPECT_EQ(txtCaption_Change(d, 2, "Elbow"), "Elbow");
    EXPECT_EQ(d.lblMove[2], "Elbow");
    // A pasted TAB, CR or LF is dropped and a double quote gets its stand-in,
    // so the caption can always be stored.
    const std::string clean = txtCaption_Change(d, 0, "Le\"ft\tHip\r\n");
    EXPECT_EQ(clean, std::string("Le") + std::string(kQuoteStandIn) + "ftHip");
    EXPECT_EQ(d.lblMove[0], clean);
    EXPECT_EQ(d.txtCaption[0], clean);
}

TEST_F(CaptionsFixture, OkAppliesCaptionsToLabelsAndGrid)
{
    CaptionsDialog d = loadCaptionsDialog(s);
    txtCaption_Change(d, 2, "Elbow");
    txtCaption_Change(d, 5, "");
    cmdOK_Click(s, d);
    EXPECT_TRUE(d.closed && d.accepted);
    EXPECT_EQ(s.vars.CaptionTable[1][6], "Elbow");
    EXPECT_EQ(s.view.lblMove[2], "Elbow");
    EXPECT_EQ(s.Grid1.cell(6, 0), "Elbow");
    // An empty caption leaves both places empty; the number does not come back.
    EXPECT_EQ(s.vars.CaptionTable[1][9], "");
    EXPECT_EQ(s.view.lblMove[5], "");
    EXPECT_EQ(s.Grid1.cell(9, 0), "");
    EXPECT_EQ(s.Grid1.cell(4, 0), "S1");
    EXPECT_EQ(s.Grid1.Col(), 3);
    EXPECT_EQ(s.Grid1.Row(), 11);
}

TEST_F(CaptionsFixture, OkWithAllBoxesEmptyBlanksEverything)
{
    CaptionsDialog d = loadCaptionsDialog(s);
    for (int i = 0; i < 8; ++i)
        txtCaption_Change(d, i, "");
    cmdOK_Click(s, d);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        EXPECT_EQ(s.Grid1.cell(r, 0), "");
        EXPECT_EQ(s.view.lblMove[r - 4], "");
    }
}

TEST_F(CaptionsFixture, CancelTouchesNothing)
{
    const auto table = s.vars.CaptionTable;
    CaptionsDialog d = loadCaptionsDialog(s);
    txtCaption_Change(d, 2, "Elbow");
    cmdCancel_Click(d);
    EXPECT_TRUE(d.closed);
    EXPECT_FALSE(d.accepted);
    EXPECT_EQ(s.vars.CaptionTable, table);
    EXPECT_EQ(s.view.lblMove[2], "3");
    EXPECT_EQ(s.Grid1.cell(6, 0), "3");
    EXPECT_EQ(s.Grid1.Col(), 1);
}

} // namespace
