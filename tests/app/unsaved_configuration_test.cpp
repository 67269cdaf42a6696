// Robot configuration changes made in the dialogs or the Configuration menu
// are not lost without a question: New Sequence, Import configuration and
// Exit ask to save them, through Save Configuration where that entry is
// enabled and otherwise through Save configuration as... offering the file
// in use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include <unistd.h>

#include "app/configuration_commands.h"
#include "app/dialogs/captions_form.h"
#include "app/editor_state.h"
#include "app/main_form.h"
#include "app/port_commands.h"
#include "app/session_history.h"
#include "app/unsaved_work.h"
#include "support/fake_line.h"
#include "support/scripted_prompter.h"

using namespace kalvor;
namespace fs = std::filesystem;

namespace {

// Reads the file's bytes unchanged, so a test can compare a configuration file before and after a
// command and tell whether that command wrote it.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A session started on a copy of the demo configuration folder.
struct Bench {
    // The prompter, clock and line are wired into s by the constructor; dir is this bench's own
    // folder and is removed with it.
    EditorState s;
    test::ScriptedPrompter prompter;
    test::VirtualClock clock;
    test::FakeLine line{&clock};
    fs::path dir;

    // The name keeps two benches in one process apart: a "fresh" bench is built while the default
    // "a" one still exists, and the process id separates concurrent runs. Leftovers are removed
    // first, then the demo Default.CFG is copied twice, with Other.CFG as the import target. The
    // pointers and folder are set before startEditor so the session starts with them in place.
    explicit Bench(const std::string& name = "a")
        : dir(fs::path(::testing::TempDir()) / ("kalvor-config-" + name + std::to_string(::getpid())))
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(fs::path(DEMO_CONFIG) / "Default.CFG", dir / "Default.CFG");
        fs::copy_file(fs::path(DEMO_CONFIG) / "Default.CFG", dir / "Other.CFG");
        s.prompter = &prompter;
        s.clock = &clock;
        s.line = &line;
        s.configDir = dir.string();
        startEditor(s);
        startHistory(s, true);
    }
    // Removing the folder lets every loop case below start again from untouched copies.
    ~Bench() { fs::remove_all(dir); }
};

// One way to alter the robot configuration; make applies it to the given state.
struct Change {
    const char* name;
    std::function<void(EditorState&)> make;
};

// Each change flips to a value that differs from the current one (2400 and 9600, port 2 and 3), so
// it alters the robot whatever the demo file holds.
const Change kChanges[] = {
    {"baud rate", [](EditorState& s) { chooseBaudRate(s, s.robot.baudRate == 2400 ? 9600 : 2400); }},
    {"port", [](EditorState& s) { choosePort(s, s.robot.commPort == 2 ? 3 : 2); }},
    {"caption",
     [](EditorState& s) {
         CaptionsForm d = loadCaptionsForm(s);
         editCaption(d, 0, "Gripper");
         acceptCaptions(s, d);
     }},
};

// A command that must ask about unsaved configuration before it acts.
struct GuardedCommand {
    const char* name;
    std::function<bool(Bench&)> run; // true when the command went on
};

// New Sequence gets a data path first, so an emptied path afterwards shows that the command went
// on.
const GuardedCommand kCommands[] = {
    {"New Sequence",
     [](Bench& b) {
         b.s.vars.dataFilePath = "/somewhere/walk.KLV";
         newSequenceCommand(b.s);
         return b.s.vars.dataFilePath.empty();
     }},
    {"Import configuration",
     [](Bench& b) { return importConfigPathCommand(b.s, (b.dir / "Other.CFG").string()).succeeded; }},
    {"Exit", [](Bench& b) { return exitCommand(b.s); }},
};

} // namespace

// The test expects that assigning the old robot back leaves nothing unsaved, so unsaved is judged
// by the robot's value and not by whether an edit happened.
TEST(UnsavedConfiguration, EveryChangeOfTheRobotIsUnsavedUntilSavedOrUndone)
{
    for (const Change& c : kChanges) {
        SCOPED_TRACE(c.name);
        Bench b;
        EXPECT_FALSE(b.s.configurationUnsaved());
        const Robot before = b.s.robot;
        c.make(b.s);
        EXPECT_TRUE(b.s.configurationUnsaved());
        EXPECT_FALSE(hasUnsavedChanges(b.s)) << "the sequence is not what changed";
        // Exit asks about the configuration, not "Do you want to Quit?".
        b.prompter.answers = {MsgAnswer::Cancel};
        EXPECT_FALSE(exitCommand(b.s));
        ASSERT_EQ(b.prompter.texts(),
                  std::vector<std::string>{"Save changes to the robot configuration " + (b.dir / "Default.CFG").string() +
                                           "?"});
        EXPECT_EQ(b.prompter.boxes[0].buttons, MsgButtons::SaveDiscardCancel);
        // Put back as it was, nothing is left to save.
        b.s.robot = before;
        EXPECT_FALSE(b.s.configurationUnsaved());
    }
}

TEST(UnsavedConfiguration, SaveDiscardOrCancelBeforeTheCommand)
{
    // One answer to the save question, with the state it is given in and the outcome expected from
    // it.
    struct Answer {
        const char* name;
        MsgAnswer answer;
        bool imported;                   // Save Configuration is enabled
        std::optional<std::string> path; // the Save configuration as... dialog's answer
        bool goesOn;
        const char* written; // the file that takes the change, or null
    };
    // Cancel stops the command. Discard goes on and writes nothing. Save with nothing imported
    // opens Save As, which writes Default.CFG when confirmed and stops the command when cancelled.
    // Save after an import writes Other.CFG directly.
    const Answer answers[] = {
        {"Cancel", MsgAnswer::Cancel, false, std::nullopt, false, nullptr},
        {"Discard", MsgAnswer::Discard, false, std::nullopt, true, nullptr},
        {"Save as, confirmed", MsgAnswer::Save, false, "Default.CFG", true, "Default.CFG"},
        {"Save as, cancelled", MsgAnswer::Save, false, std::nullopt, false, nullptr},
        {"Save Configuration", MsgAnswer::Save, true, std::nullopt, true, "Other.CFG"},
    };
    // Three commands times five answers make fifteen cases, each on a fresh bench.
    for (const GuardedCommand& c : kCommands) {
        for (const Answer& a : answers) {
            SCOPED_TRACE(std::string(c.name) + " / " + a.name);
            Bench b;
            // Importing Other.CFG makes it the file in use and is what enables Save Configuration.
            if (a.imported) {
                ASSERT_TRUE(importConfigPathCommand(b.s, (b.dir / "Other.CFG").string()));
            }
            // The menu state and both files' contents are taken before the change, to be compared
            // afterwards.
            const bool saveConfigurationEnabled = b.s.view.saveConfigurationAction.enabled;
            const std::string defaultBefore = readFile(b.dir / "Default.CFG");
            const std::string otherBefore = readFile(b.dir / "Other.CFG");
            chooseBaudRate(b.s, 2400);
            const Robot changed = b.s.robot;
            b.prompter.answers = {a.answer};
            // Only the confirmed Save As case scripts a path for the file dialog.
            if (a.path)
                b.prompter.paths = {(b.dir / *a.path).string()};

            EXPECT_EQ(c.run(b), a.goesOn);

            ASSERT_FALSE(b.prompter.boxes.empty());
            const std::string inUse = (b.dir / (a.imported ? "Other.CFG" : "Default.CFG")).string();
            EXPECT_EQ(b.prompter.boxes[0].text, "Save changes to the robot configuration " + inUse + "?");
            // The name dialog appears only when Save is chosen and no file was imported.
            const bool askedForName = a.answer == MsgAnswer::Save && !a.imported;
            ASSERT_EQ(b.prompter.dialogs.size(), askedForName ? 1u : 0u);
            if (askedForName) {
                EXPECT_EQ(b.prompter.dialogs[0].title, "Save Config As...");
                EXPECT_EQ(b.prompter.dialogs[0].fileName, "Default.CFG");
                EXPECT_EQ(b.prompter.dialogs[0].startFolder, b.dir.string());
                EXPECT_TRUE(b.prompter.dialogs[0].confirmOverwrite) << "Default.CFG is replaced only when confirmed";
            }
            const std::string written = a.written ? a.written : "";
            // Each file must differ exactly when it is the one expected to take the change; for
            // example, Save Configuration alters Other.CFG and leaves Default.CFG as it was.
            EXPECT_EQ(readFile(b.dir / "Default.CFG") != defaultBefore, written == "Default.CFG");
            EXPECT_EQ(readFile(b.dir / "Other.CFG") != otherBefore, written == "Other.CFG");
            if (!written.empty()) {
                // The saved file gives back the changed robot.
                Bench fresh("fresh");
                ASSERT_TRUE(importConfiguration(fresh.s, (b.dir / written).string()));
                EXPECT_EQ(fresh.s.robot.baudRate, 2400);
                EXPECT_EQ(fresh.s.robot.servos, changed.servos);
            }
            // When the command stops, the edited robot stays in the session, still unsaved.
            if (!a.goesOn) {
                EXPECT_TRUE(b.s.configurationUnsaved()) << "the change is still there";
                EXPECT_EQ(b.s.robot, changed);
            }
            // Only an import that goes on may enable Save Configuration; every other case leaves
            // the menu as it was.
            EXPECT_EQ(b.s.view.saveConfigurationAction.enabled,
                      saveConfigurationEnabled || (a.goesOn && std::string(c.name) == "Import configuration"))
                << "the menu's enabled states stay";
        }
    }
}
