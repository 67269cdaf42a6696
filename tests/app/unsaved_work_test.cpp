// New Sequence, Open Data and Exit with unsaved changes: Save, Discard and
// Cancel through the scripted prompter, a save that fails cancelling the
// command, and no question at all when nothing is unsaved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include <unistd.h>

#include "app/main_form.h"
#include "app/editor_state.h"
#include "app/session_history.h"
#include "app/unsaved_work.h"
#include "app/modes.h"
#include "app/editing.h"
#include "storage/data_file.h"
#include "support/fake_line.h"
#include "support/scripted_prompter.h"

using namespace kalvor;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A four-step sequence, Off Line, as it stands in its file.
struct Desk {
    EditorState s;
    test::ScriptedPrompter prompter;
    test::VirtualClock clock;
    test::FakeLine line{&clock};
    fs::path dir;

    Desk()
    {
        s.prompter = &prompter;
        s.clock = &clock;
        s.line = &line;
        s.configDir = "/nonexistent";
        line.forceOpen(1);
        startEditor(s);
        goOffLine(s);
        EditorGrid& g = s.grid;
        g.setColumnCount(6);
        for (int k = 1; k <= 4; ++k)
            for (int r = 4; r <= 11; ++r)
                g.setCell(r, k, std::to_string(100 + k));
        startHistory(s, true);
        dir = fs::path(::testing::TempDir()) / ("kalvor-unsaved-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Desk() { fs::remove_all(dir); }

    // One typed digit: the sequence differs from its file.
    void edit()
    {
        s.grid.setCurrentRow(5);
        s.grid.setCurrentColumn(2);
        gridKeyPress(s, key::Digit0 + 7);
        recordEdit(s, {"Typing", ""});
        ASSERT_TRUE(hasUnsavedChanges(s));
    }
    bool dialogShown(const std::string& title) const
    {
        for (const auto& d : prompter.dialogs)
            if (d.title == title)
                return true;
        return false;
    }
};

struct Unsaved : ::testing::Test, Desk {};

struct GuardedCommand {
    const char* name;
    std::function<void(Desk&)> run;
    std::function<bool(Desk&)> wentOn;
};

const GuardedCommand kCommands[] = {
    {"New Sequence", [](Desk& u) { newSequenceCommand(u.s); }, [](Desk& u) { return u.s.grid.columnCount() == 3; }},
    {"Open Data", [](Desk& u) { openDataCommand(u.s); }, // the open dialog is then cancelled
     [](Desk& u) { return u.dialogShown("Open data ..."); }},
    {"Exit", [](Desk& u) { u.s.view.quitRequested = exitCommand(u.s); },
     [](Desk& u) { return u.s.view.quitRequested; }},
};

struct Answer {
    const char* name;
    MsgAnswer answer;
    enum { Titled, Untitled, Unwritable } file;
    std::optional<std::string> saveAsPath; // for the Save Data As dialog
    bool goesOn;
    bool written;
};

} // namespace

TEST_F(Unsaved, SaveDiscardOrCancelBeforeTheCommand)
{
    const Answer answers[] = {
        {"Cancel", MsgAnswer::Cancel, Answer::Titled, std::nullopt, false, false},
        {"Discard", MsgAnswer::Discard, Answer::Titled, std::nullopt, true, false},
        {"Save", MsgAnswer::Save, Answer::Titled, std::nullopt, true, true},
        {"Save untitled", MsgAnswer::Save, Answer::Untitled, "as.KLV", true, true},
        {"Save untitled, dialog cancelled", MsgAnswer::Save, Answer::Untitled, std::nullopt, false, false},
        {"Save failing", MsgAnswer::Save, Answer::Unwritable, std::nullopt, false, false},
    };
    for (const GuardedCommand& c : kCommands) {
        for (const Answer& a : answers) {
            SCOPED_TRACE(std::string(c.name) + " / " + a.name);
            Desk d;
            EditorState& s = d.s;
            test::ScriptedPrompter& prompter = d.prompter;
            const fs::path target = a.file == Answer::Unwritable ? fs::path("/nonexistent-kalvor-dir/seq.KLV")
                : a.file == Answer::Titled                       ? d.dir / "seq.KLV"
                                                                 : d.dir / a.saveAsPath.value_or("never.KLV");
            if (a.file != Answer::Untitled) {
                s.vars.dataFilePath = target.string();
                startHistory(s, true);
            }
            d.edit();
            const std::string edited = s.grid.cell(5, 2);
            prompter.answers = {a.answer};
            if (a.saveAsPath)
                prompter.paths = {target.string()};

            c.run(d);

            ASSERT_FALSE(prompter.boxes.empty());
            const auto& question = prompter.boxes.front();
            EXPECT_EQ(question.buttons, MsgButtons::SaveDiscardCancel);
            EXPECT_EQ(question.text,
                      a.file == Answer::Untitled ? "Save changes to the untitled sequence?"
                                                 : "Save changes to the sequence " + target.string() + "?");
            EXPECT_EQ(c.wentOn(d), a.goesOn);
            EXPECT_EQ(fs::exists(target), a.written);
            if (a.written) {
                EXPECT_NE(readFile(target).find(edited), std::string::npos);
            }
            if (a.answer == MsgAnswer::Save && a.file == Answer::Untitled) {
                EXPECT_TRUE(d.dialogShown("Save Data As..."));
            }
            if (a.answer == MsgAnswer::Save && !a.written) {
                EXPECT_EQ(s.view.status, "Data not saved.");
            }
            if (!a.goesOn) {
                EXPECT_EQ(s.grid.cell(5, 2), edited) << "the edit is still there";
                EXPECT_TRUE(hasUnsavedChanges(s));
            }
            if (c.wentOn(d) && std::string(c.name) == "Exit") {
                EXPECT_TRUE(s.offLine());
            }
        }
    }
}

TEST_F(Unsaved, NothingUnsavedAsksNothingNew)
{
    newSequenceCommand(s);
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_EQ(s.grid.columnCount(), 3);
    EXPECT_FALSE(hasUnsavedChanges(s)) << "a new sequence has nothing to save";

    // Exit keeps its own question.
    prompter.answers = {MsgAnswer::Cancel};
    EXPECT_FALSE(exitCommand(s));
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].text, "Do you want to Quit?");
    EXPECT_EQ(prompter.boxes[0].buttons, MsgButtons::OkCancel);
}

TEST_F(Unsaved, SavingAndOpeningLeaveNothingUnsaved)
{
    edit();
    prompter.paths = {(dir / "a.KLV").string()};
    saveDataCommand(s); // untitled: Save Data asks for the name
    EXPECT_EQ(s.view.status, "Data file " + (dir / "a.KLV").string() + " Saved.");
    EXPECT_FALSE(hasUnsavedChanges(s));
    EXPECT_TRUE(s.history.canUndo()) << "saving keeps the history";

    edit();
    prompter.paths = {(dir / "a.KLV").string()};
    prompter.answers = {MsgAnswer::Discard};
    openDataCommand(s);
    EXPECT_EQ(s.view.status, "Data file " + (dir / "a.KLV").string() + " Opened.");
    EXPECT_FALSE(hasUnsavedChanges(s));
    EXPECT_FALSE(s.history.canUndo()) << "an opened file starts a fresh history";

    // A file dropped on the window asks too, and opens the same way.
    edit();
    prompter.answers = {MsgAnswer::Cancel};
    EXPECT_FALSE(openDataPathCommand(s, (dir / "a.KLV").string()));
    EXPECT_TRUE(hasUnsavedChanges(s));
    prompter.answers = {MsgAnswer::Discard};
    EXPECT_TRUE(openDataPathCommand(s, (dir / "a.KLV").string()));
    EXPECT_FALSE(hasUnsavedChanges(s));
}

// Characters the file cannot hold become '?' and the status says so: the
// save still succeeded, so Exit's Save lets the program end.
TEST_F(Unsaved, ASaveThatStoresQuestionMarksStillEndsTheQuestion)
{
    edit();
    s.view.notes = "left \u2190 right";
    prompter.paths = {(dir / "a.KLV").string()};
    prompter.answers = {MsgAnswer::Save};
    EXPECT_TRUE(exitCommand(s));
    EXPECT_EQ(s.view.status,
              "Data file " + (dir / "a.KLV").string() + " Saved. 1 character not in Windows-1252 was stored as \"?\".");
    EXPECT_FALSE(hasUnsavedChanges(s));
}
