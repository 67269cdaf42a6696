/*
 * Tests of the main form's start-up, quit question, New Sequence, speed slider, help box and file
 * dialogs. Each test runs on an EditorState wired to a scripted prompter, a virtual clock and a
 * fake line. The prompter hands out its queued answers and paths in order, and the tests read back
 * the boxes and dialogs it recorded. Tests that need a configuration set configDir themselves
 * before calling startEditor.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/main_form.h"
#include "app/editor_state.h"
#include "app/export_commands.h"
#include "app/configuration_commands.h"
#include "app/sequence_files.h"
#include "support/fake_line.h"
#include "support/scripted_prompter.h"

using namespace kalvor;

namespace {

struct Form : ::testing::Test {
    EditorState s;
    test::ScriptedPrompter prompter;
    test::VirtualClock clock;
    test::FakeLine line{&clock};

    void SetUp() override
    {
        s.prompter = &prompter;
        s.clock = &clock;
        s.line = &line;
    }
};

} // namespace

TEST_F(Form, StartWithoutConfigurationFolder)
{
    // With a folder that does not exist, the status names the full Default.CFG path that was
    // tried. The robot falls back to home 127, zero limits, 9600 baud and port 0.
    s.configDir = "/nonexistent/kalvor";
    startEditor(s);
    const EditorGrid& g = s.grid;
    EXPECT_EQ(s.view.status, "Error getting /nonexistent/kalvor/Default.CFG config.");
    EXPECT_EQ(s.vars.configFilePath, "");
    EXPECT_EQ(g.columnCount(), 3);
    const std::vector<std::string> labels = {"", "In", "dT", "tT", "1", "2", "3", "4", "5", "6", "7", "8"};
    for (int r = 1; r < 12; ++r)
        EXPECT_EQ(g.cell(r, 0), labels[r]);
    EXPECT_EQ(g.cell(0, 1), "1");
    EXPECT_EQ(g.cell(1, 1), "0");
    EXPECT_EQ(g.cell(2, 1), "");
    EXPECT_EQ(g.cell(3, 1), "");
    for (int r = 4; r <= 11; ++r) {
        EXPECT_EQ(g.cell(r, 1), "127");
        EXPECT_EQ(s.robot.atRow(r).home, 127);
        EXPECT_EQ(s.robot.atRow(r).lower, 0);
        EXPECT_EQ(s.robot.atRow(r).upper, 0);
    }
    EXPECT_EQ(s.robot.baudRate, 9600);
    EXPECT_EQ(s.robot.commPort, 0);
    EXPECT_FALSE(s.onLine());
    // Before any port is tried neither mode holds, so onLine and offLine are both false.
    EXPECT_FALSE(s.offLine());
    EXPECT_EQ(g.selectionStartRow(), 1);
    EXPECT_EQ(g.selectionEndRow(), 11);
    // Commands that work on the current column reach column 1, not the labels.
    EXPECT_EQ(g.currentColumn(), 1);
    EXPECT_EQ(g.selectionStartColumn(), 1);
    EXPECT_EQ(g.selectionEndColumn(), 1);
    EXPECT_TRUE(line.sent.empty());
}

TEST_F(Form, StartWithAnUnreadableDefaultKeepsTheFileName)
{
    const auto dir = std::filesystem::temp_directory_path() / "kalvor-form-test";
    std::filesystem::create_directories(dir);
    s.configDir = dir.string();
    startEditor(s);
    // When the folder exists but Default.CFG cannot be read, the bare file name is kept as the
    // configuration path, while the status shows the full path.
    EXPECT_EQ(s.vars.configFilePath, "Default.CFG");
    EXPECT_EQ(s.view.status, "Error getting " + (dir / "Default.CFG").string() + " config.");
    std::filesystem::remove_all(dir);
}

TEST_F(Form, QuitQuestionCancelThenOk)
{
    s.configDir = "/nonexistent";
    startEditor(s);
    // Answers are used in order. Cancel leaves the form running and not Off Line. Ok then sets
    // quitRequested and the line ends Off Line.
    prompter.answers = {MsgAnswer::Cancel, MsgAnswer::Ok};
    EXPECT_FALSE(confirmExit(s));
    EXPECT_FALSE(s.view.quitRequested);
    EXPECT_FALSE(s.offLine());
    EXPECT_TRUE(confirmExit(s));
    EXPECT_TRUE(s.view.quitRequested);
    EXPECT_TRUE(s.offLine());
    ASSERT_EQ(prompter.boxes.size(), 2u);
    const auto& box = prompter.boxes[0];
    EXPECT_EQ(box.text, "Do you want to Quit?");
    EXPECT_EQ(box.title, "Confirm");
    EXPECT_EQ(box.icon, MsgIcon::Question);
    EXPECT_EQ(box.buttons, MsgButtons::OkCancel);
    EXPECT_EQ(box.defaultButton, MsgAnswer::Cancel);
}

TEST_F(Form, NewSequenceClearsEverything)
{
    s.configDir = "/nonexistent";
    startEditor(s);
    EditorGrid& g = s.grid;
    // Twelve columns hold the labels, steps 1 to 10 and one more. Homes of 100 + r for rows 4 to
    // 11 give 104 to 111.
    g.setColumnCount(12);
    for (int k = 1; k <= 10; ++k) {
        g.setCell(1, k, "1");
        g.setCell(2, k, "30");
        g.setCell(5, k, "200");
    }
    for (int r = 4; r <= 11; ++r)
        s.robot.atRow(r).home = static_cast<std::int16_t>(100 + r);
    s.vars.dataFilePath = "/tmp/x.KLV";
    s.view.title = "something else";
    s.view.saveDataAction.enabled = true;
    s.view.notes = "notes";
    s.vars.servosAtColumn = 7;

    // The single step left by newSequence takes the robot's home positions, so row 4 reads "104".
    // Column 2 is blank in every row.
    newSequence(s);
    EXPECT_EQ(g.columnCount(), 3);
    EXPECT_EQ(g.cell(0, 1), "1");
    EXPECT_EQ(g.cell(1, 1), "0");
    EXPECT_EQ(g.cell(2, 1), "");
    EXPECT_EQ(g.cell(3, 1), "");
    for (int r = 4; r <= 11; ++r)
        EXPECT_EQ(g.cell(r, 1), std::to_string(100 + r));
    for (int r = 0; r < 12; ++r)
        EXPECT_EQ(g.cell(r, 2), "");
    EXPECT_EQ(s.vars.dataFilePath, "");
    EXPECT_FALSE(s.view.saveDataAction.enabled);
    EXPECT_EQ(s.view.title, "Kalvor 2.0 - SSC Data Sending Environment");
    EXPECT_EQ(s.view.notes, "");
    EXPECT_EQ(s.vars.servosAtColumn, 1);
    // No port: going On Line is refused and says why.
    EXPECT_EQ(s.view.status, "Error! Comm port not opened. no configuration (/nonexistent: no such folder)");
    // The refused On Line attempt still leaves the editor in Off Line mode.
    EXPECT_TRUE(s.offLine());
}

TEST_F(Form, SliderTexts)
{
    const std::vector<std::string> texts = {"Speed: Extra slow", "Speed: Slow", "Speed: Medium", "Speed: Fast",
                                            "Speed: Maximum"};
    // Slider value v picks texts[v - 1], so 3 gives "Speed: Medium". The stored speed equals v.
    for (int v = 1; v <= 5; ++v) {
        setSpeed(s, v);
        EXPECT_EQ(s.view.speedCaption, texts[v - 1]);
        EXPECT_EQ(s.view.speed, v);
    }
}

TEST_F(Form, HelpContents)
{
    showHelpContents(s);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].title, "Help?");
    EXPECT_EQ(prompter.boxes[0].icon, MsgIcon::Information);
    // The text is compared exactly as the box carries it.
    EXPECT_EQ(prompter.boxes[0].text,
              "Help is not yed available. Please read READ THIS FIRST.DOC document. Help messages for the "
              "configutations are available.");
}

TEST_F(Form, FileDialogsStartInTheFolderOfTheirKindOfFile)
{
    s.configDir = "/nonexistent/kalvor";
    startEditor(s);
    // Each command with the path it is given (nothing: Cancel) and the folder
    // its dialog must start in.
    struct Step {
        // Each command takes the state and returns a CommandResult. A nullopt path plays a
        // cancelled dialog.
        CommandResult (*command)(EditorState&);
        std::optional<std::string> path;
        const char* startFolder;
    };
    const auto exportAscii = askAndExportAscii;
    // Sequence dialogs start in the folder of the last sequence chosen: /data/robots after opening
    // wave.KLV, then /data/other after saving b.KLV. A cancel leaves that folder unchanged.
    // Configuration dialogs stay in configDir even after importing arm.CFG from /data/robots. The
    // export dialog moves to /exports after /exports/wave.
    const std::vector<Step> steps = {
        {askAndOpenSequence, "/data/robots/wave.KLV", "/nonexistent/kalvor"},
        {saveSequenceAs, std::nullopt, "/data/robots"},
        {exportAscii, "/exports/wave", "/nonexistent/kalvor"},
        {askAndImportConfiguration, "/data/robots/arm.CFG", "/nonexistent/kalvor"},
        {saveConfigurationAs, std::nullopt, "/nonexistent/kalvor"},
        {saveSequenceAs, "/data/other/b.KLV", "/data/robots"},
        {askAndOpenSequence, std::nullopt, "/data/other"},
        {exportAscii, std::nullopt, "/exports"},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // One queued path per command. The dialog count must grow by exactly one each time, so no
        // command may open a second dialog.
        prompter.paths = {steps[i].path};
        steps[i].command(s);
        ASSERT_EQ(prompter.dialogs.size(), i + 1);
        EXPECT_EQ(prompter.dialogs[i].startFolder, steps[i].startFolder) << "dialog " << i;
    }
}
