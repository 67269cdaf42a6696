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
#include "app/sequence_files.h"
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

// Saving is never an edit: Save Data As neither makes an undo step nor drops
// the redo steps, and undo never takes the sequence back to the file it was
// saved away from. Only the saved point moves.
TEST_F(Unsaved, SaveAsMovesOnlyTheSavedPoint)
{
    const std::string a = (dir / "A.KLV").string(), b = (dir / "B.KLV").string();
    prompter.paths = {a};
    ASSERT_TRUE(saveDataAsCommand(s));
    ASSERT_TRUE(openDataPathCommand(s, a));
    const std::string original = readFile(a);
    const std::string opened = s.grid.cell(5, 2);
    auto type = [&](int digit) {
        s.grid.setCurrentRow(5);
        s.grid.setCurrentColumn(2);
        gridKeyPress(s, key::Digit0 + digit);
        recordEdit(s, {"Typing", ""});
    };
    type(7);
    type(8);
    const std::string twice = s.grid.cell(5, 2);
    ASSERT_TRUE(undoEdit(s));
    const std::string once = s.grid.cell(5, 2);

    prompter.paths = {b};
    ASSERT_TRUE(saveDataAsCommand(s));
    EXPECT_EQ(s.history.position(), 1u) << "the save is no step";
    EXPECT_TRUE(s.history.canRedo()) << "the redo step survives the save";
    EXPECT_FALSE(hasUnsavedChanges(s));

    // Undo and redo on either side of the save keep the new name; the `*`
    // follows the saved point.
    const struct {
        bool back;
        std::string cell;
        bool unsaved;
    } walk[] = {{true, opened, true}, {false, once, false}, {false, twice, true}, {true, once, false}};
    for (const auto& w : walk) {
        ASSERT_TRUE(w.back ? undoEdit(s) : redoEdit(s));
        EXPECT_EQ(s.grid.cell(5, 2), w.cell);
        EXPECT_EQ(s.vars.dataFilePath, b);
        EXPECT_EQ(s.view.title, std::string(kMainTitle) + " - " + b);
        EXPECT_EQ(hasUnsavedChanges(s), w.unsaved);
    }

    // Save Data writes the file saved to last; the one saved away from stays.
    ASSERT_TRUE(redoEdit(s));
    ASSERT_TRUE(saveDataCommand(s));
    EXPECT_EQ(readFile(a), original);
    EXPECT_EQ(readDataRecord(b)->sequence, dataRecordFromEditor(s).sequence);
    EXPECT_NE(readDataRecord(b)->sequence.find(twice), std::string::npos);
}

// Before any data file was opened or saved, Open Data starts among the demo
// sequences and Save Data As in the user's documents; afterwards both start
// in the folder of the last data file, however it was opened.
TEST_F(Unsaved, DataDialogsStartInTheDemoOrDocumentsUntilAFileIsUsed)
{
    const fs::path demo = dir / "demo", docs = dir / "docs", work = dir / "work";
    s.demoSequencesFolder = demo.string();
    s.documentsFolder = docs.string();
    auto folders = [&] {
        prompter.dialogs.clear();
        openDataCommand(s);    // cancelled
        saveDataAsCommand(s); // cancelled
        return std::make_pair(prompter.dialogs.at(0).startFolder, prompter.dialogs.at(1).startFolder);
    };
    EXPECT_EQ(folders(), std::make_pair(demo.string(), docs.string()));

    // A file reached without a dialog (Recent Files, a drop) counts too.
    fs::create_directories(work);
    prompter.paths = {(work / "a.KLV").string()};
    ASSERT_TRUE(saveDataAsCommand(s));
    fs::rename(work / "a.KLV", dir / "moved.KLV");
    s.lastDataFolder.clear();
    ASSERT_TRUE(openDataPathCommand(s, (dir / "moved.KLV").string()));
    EXPECT_EQ(folders(), std::make_pair(dir.string(), dir.string()));

    // Where the demo and documents folders are unknown: the configuration folder.
    Desk bare;
    bare.s.configDir = "/cfg";
    bare.s.lastDataFolder.clear();
    bare.prompter.dialogs.clear();
    openDataCommand(bare.s);
    EXPECT_EQ(bare.prompter.dialogs.at(0).startFolder, "/cfg");
}
