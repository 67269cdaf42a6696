// Undo and redo over the real commands: each command is done, undone and
// redone, and the whole editor state is compared with snapshots taken
// straight from the session.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/editor_state.h"
#include "app/session_history.h"
#include "app/unsaved_work.h"
#include "app/live_moves.h"
#include "app/modes.h"
#include "app/step_time_proposal.h"
#include "app/editing.h"
#include "app/clipboard_columns.h"
#include "app/sequence_files.h"
#include "support/fake_line.h"
#include "support/robot_setup.h"
#include "support/scripted_prompter.h"

using namespace kalvor;

namespace {

// Everything undo promises to put back, compared field by field so that a
// failure names what differs.
void expectSameState(const EditorSnapshot& actual, const EditorSnapshot& expected, const std::string& when)
{
    SCOPED_TRACE(when);
    for (int r = 0; r < kGridRows; ++r)
        EXPECT_EQ(actual.rows[r], expected.rows[r]) << "row " << r;
    EXPECT_EQ(actual.notes, expected.notes);
    EXPECT_EQ(actual.fileName, expected.fileName);
    EXPECT_EQ(actual.cursor, expected.cursor);
}

// A six-step sequence Off Line, with limits, home positions and velocities.
struct Editor {
    EditorState s;
    test::ScriptedPrompter prompter;
    test::MemoryClipboard clip;
    test::VirtualClock clock;
    test::FakeLine line{&clock};

    Editor()
    {
        s.prompter = &prompter;
        s.clipboard = &clip;
        s.clock = &clock;
        s.line = &line;
        s.configDir = "/nonexistent";
        startEditor(s);
        test::setLimits(s.robot, 10, 240);
        test::setVelocities(s.robot, {50, 40, 30, 20, 10});
        for (int r = 4; r <= 11; ++r)
            s.robot.atRow(r).home = 90;
        s.savedRobot = s.robot; // as if read from its file
        steps(6);
        goOffLine(s);
        s.view.notes = "walks\r\nslowly";
        startHistory(s, true);
    }
    // Steps whose cells differ everywhere, with step times and their totals.
    void steps(int n)
    {
        EditorGrid& g = s.grid;
        g.setColumnCount(2);
        g.setColumnCount(n + 2);
        for (int k = 1; k <= n; ++k) {
            g.setCell(0, k, std::to_string(k));
            g.setCell(1, k, k == n ? "0" : "1");
            g.setCell(2, k, std::to_string(10 + 5 * k));
            for (int r = 4; r <= 11; ++r)
                g.setCell(r, k, std::to_string(20 + 10 * k + r));
        }
        recomputeCumulativeTimes(s);
        g.setCurrentRow(4);
        g.setCurrentColumn(3);
        g.select(1, 3, 11, 3);
    }
    // A click on a cell (within the sequence as it now is).
    void at(int row, int col)
    {
        col = std::min(col, s.lastDataCol());
        s.grid.setCurrentRow(row);
        s.grid.setCurrentColumn(col);
        s.grid.select(row, col, row, col);
        recordEdit(s, {"click", ""});
    }
    void keys(const std::vector<int>& codes, const std::string& mergeKey)
    {
        for (int code : codes) {
            gridKeyPress(s, code);
            recordEdit(s, {"Typing", mergeKey});
        }
    }
};

struct History : ::testing::Test, Editor {};

struct Command {
    const char* caption;
    bool freshDocument;                 // leaves nothing unsaved
    std::function<void(Editor&)> setUp; // before the history starts
    std::function<void(Editor&)> run;
};

const std::vector<Command>& commands()
{
    using H = Editor;
    static const std::vector<Command> table = {
        {"Typing", false, [](H& h) { h.at(5, 2); },
         [](H& h) {
             h.keys({key::Backspace, key::Digit0 + 7, key::Down}, "cell");
         }},
        {"Typing", false, // a correction: the cell is above the limit and Enter brings it down
         [](H& h) {
             h.at(6, 4);
             h.s.grid.setCell(6, 4, "250");
         },
         [](H& h) { h.keys({key::Enter}, "cell"); }},
        {"3 - Point Accel", false, [](H& h) { h.at(1, 2); }, [](H& h) { setInterpolationCode(h.s, 3); }},
        {"Step Time", false, [](H& h) { h.at(2, 3); },
         [](H& h) {
             editStepTimeBox(h.s, "99");
             leaveStepTimeBox(h.s);
         }},
        {"Cut Columns", false, [](H& h) { h.s.grid.select(1, 2, 11, 3); }, [](H& h) { cutColumns(h.s); }},
        {"Paste Overwriting Cells", false, // dT without its totals: the tT row is left stale
         [](H& h) {
             h.clip.content = "3\t1\r40\t50";
             h.s.grid.select(1, 2, 2, 3);
         },
         [](H& h) { pasteOverwriting(h.s); }},
        {"Paste Inserting Cols.", false,
         [](H& h) {
             h.clip.content = "1\t1\r30\t30\r\r100\t101";
             h.at(1, 2);
         },
         [](H& h) { pasteInserting(h.s); }},
        {"Insert Column", false, [](H& h) { h.at(4, 1); }, [](H& h) { insertColumn(h.s); }},
        {"Delete Selected Cols.", false, [](H& h) { h.s.grid.select(1, 5, 11, 7); },
         [](H& h) { deleteSelectedColumns(h.s); }},
        {"Bkspace Column", false, [](H& h) { h.at(1, 4); }, [](H& h) { backspaceColumn(h.s); }},
        {"Autotime", false,
         [](H& h) {
             h.at(1, 2);
             h.s.grid.setCell(2, 2, "1");
         },
         [](H& h) { proposeStepTimes(h.s); }},
        {"Home Servos", false, nullptr, [](H& h) { homeServosAndFocusGrid(h.s); }},
        {"Move Servo 3", false, [](H& h) { h.at(6, 5); },
         [](H& h) {
             barPressed(h.s, 2, 1, 1000);
             barDragged(h.s, 2, 1, 1400);
             barDragged(h.s, 2, 1, 1900);
         }},
        {"New Sequence", true, nullptr, [](H& h) { newSequenceCommand(h.s); }},
        {"Notes", false, nullptr, [](H& h) { editNotes(h.s, "walks\r\nfast, then stops"); }},
    };
    return table;
}

} // namespace

TEST_F(History, EveryCommandUndoesAndRedoesToTheSnapshots)
{
    for (const Command& c : commands()) {
        SCOPED_TRACE(c.caption);
        Editor e;
        EditorState& s = e.s;
        if (c.setUp)
            c.setUp(e);
        startHistory(s, true);
        const EditorSnapshot before = captureEditorState(s);
        const int colsBefore = s.grid.columnCount();

        c.run(e);
        recordEdit(s, {c.caption, ""});
        const EditorSnapshot after = captureEditorState(s);
        ASSERT_FALSE(after.sameContent(before)) << "the command changed nothing";
        EXPECT_EQ(s.history.undoCaption(), c.caption);
        EXPECT_EQ(hasUnsavedChanges(s), !c.freshDocument);

        ASSERT_TRUE(undoEdit(s));
        expectSameState(captureEditorState(s), before, "after undo");
        EXPECT_EQ(s.grid.columnCount(), colsBefore);
        EXPECT_EQ(s.view.stepTimeText, s.grid.cell(2, s.grid.currentColumn())) << "the step-time box follows";
        EXPECT_FALSE(hasUnsavedChanges(s));
        EXPECT_EQ(s.history.redoCaption(), c.caption);

        ASSERT_TRUE(redoEdit(s));
        expectSameState(captureEditorState(s), after, "after redo");
        EXPECT_EQ(hasUnsavedChanges(s), !c.freshDocument);
        EXPECT_FALSE(redoEdit(s));
    }
}

TEST_F(History, ManyStepsUndoInOrderAndRedoBack)
{
    std::vector<EditorSnapshot> states{captureEditorState(s)};
    for (const Command& c : commands()) {
        if (std::string(c.caption) == "New Sequence")
            continue;
        if (c.setUp) {
            c.setUp(*this);
            recordEdit(s, {"setup", ""});
            states.push_back(captureEditorState(s));
        }
        c.run(*this);
        recordEdit(s, {c.caption, ""});
        states.push_back(captureEditorState(s));
    }
    // Steps that changed nothing are not steps.
    for (std::size_t i = states.size() - 1; i > 0; --i)
        if (!states[i].sameContent(states[i - 1])) {
            ASSERT_TRUE(undoEdit(s));
        }
    EXPECT_FALSE(s.history.canUndo());
    EXPECT_TRUE(captureEditorState(s).sameContent(states.front()));
    while (redoEdit(s)) {
    }
    expectSameState(captureEditorState(s), states.back(), "all redone");
}

TEST_F(History, KeysTypedIntoOneCellAreOneStep)
{
    at(5, 2);
    const EditorSnapshot start = captureEditorState(s);
    keys({key::Backspace, key::Backspace, key::Backspace, key::Digit0 + 1}, "cell 5 2");
    keys({key::Digit0 + 5, key::Enter}, "cell 5 2");
    EXPECT_EQ(s.grid.cell(5, 2), "15");
    EXPECT_EQ(s.history.size(), 1u);

    // Down leaves the cell; the next cell's keys are a step of their own.
    keys({key::Down}, "cell 5 2");
    keys({key::Backspace, key::Digit0 + 9}, "cell 6 2");
    EXPECT_EQ(s.history.size(), 2u);
    EXPECT_EQ(s.history.undoCaption(), "Typing");

    // Something else between two runs in the same cell separates them.
    at(5, 2);
    recordEdit(s, {"Go to First Col", ""});
    keys({key::Digit0 + 2}, "cell 5 2");
    EXPECT_EQ(s.history.size(), 3u);

    // Keys that cancel out leave no step.
    at(7, 2);
    recordEdit(s, {"click", ""});
    keys({key::Digit0 + 4, key::Backspace}, "cell 7 2");
    EXPECT_EQ(s.history.size(), 3u);

    undoEdit(s);
    undoEdit(s);
    undoEdit(s);
    expectSameState(captureEditorState(s), start, "three undos");
}

TEST_F(History, OneDragOfABarIsOneStep)
{
    at(4, 2);
    for (int drag = 1; drag <= 2; ++drag) {
        const std::string key = "drag 0 " + std::to_string(drag);
        barPressed(s, 0, 1, 1000);
        recordEdit(s, {"Move Servo 1", key});
        for (double x = 1100; x <= 1500; x += 100) {
            barDragged(s, 0, 1, x);
            recordEdit(s, {"Move Servo 1", key});
        }
    }
    EXPECT_EQ(s.history.size(), 2u);
}

TEST_F(History, TheSavedStateFollowsUndoRedoAndNewSequence)
{
    auto type = [&](int digit) {
        at(5, 2);
        gridKeyPress(s, key::Digit0 + digit);
        recordEdit(s, {"Typing", ""});
    };
    EXPECT_FALSE(hasUnsavedChanges(s));
    type(1);
    EXPECT_TRUE(hasUnsavedChanges(s));
    undoEdit(s);
    EXPECT_FALSE(hasUnsavedChanges(s)) << "back at what the file holds";
    redoEdit(s);
    type(2);
    s.history.markSaved(s.vars.dataFilePath);
    type(3);
    undoEdit(s);
    EXPECT_FALSE(hasUnsavedChanges(s));
    undoEdit(s);
    EXPECT_TRUE(hasUnsavedChanges(s));

    // A typing run never joins the saved step: undo returns to the save.
    redoEdit(s);
    gridKeyPress(s, key::Digit0 + 4);
    recordEdit(s, {"Typing", "cell"});
    gridKeyPress(s, key::Digit0 + 5);
    recordEdit(s, {"Typing", "cell"});
    undoEdit(s);
    EXPECT_FALSE(hasUnsavedChanges(s));

    // A new branch drops the saved state for good.
    undoEdit(s);
    type(6);
    EXPECT_TRUE(hasUnsavedChanges(s));
    EXPECT_FALSE(s.history.canRedo());

    // A new sequence has nothing to save; undoing it brings back the unsaved
    // sequence (and its file name), redoing it the clean one.
    s.vars.dataFilePath = "/tmp/walk.KLV";
    recordEdit(s, {"rename", ""});
    line.forceOpen(1);
    prompter.answers = {MsgAnswer::Discard};
    newSequenceCommand(s);
    EXPECT_EQ(prompter.texts().back(), "Save changes to the sequence /tmp/walk.KLV?");
    EXPECT_FALSE(hasUnsavedChanges(s));
    EXPECT_EQ(s.view.title, "Kalvor 2.0 - SSC Data Sending Environment");
    undoEdit(s);
    EXPECT_TRUE(hasUnsavedChanges(s));
    EXPECT_EQ(s.vars.dataFilePath, "/tmp/walk.KLV");
    EXPECT_EQ(s.view.title, "Kalvor 2.0 - SSC Data Sending Environment - /tmp/walk.KLV");
    EXPECT_TRUE(s.view.saveDataAction.enabled);
    redoEdit(s);
    EXPECT_FALSE(hasUnsavedChanges(s));
    EXPECT_EQ(s.vars.dataFilePath, "");
}

TEST_F(History, TimesThatFollowTheStepTimesCostNothing)
{
    // An inserted column shifts every later total; the step keeps none of them.
    steps(400);
    recomputeCumulativeTimes(s);
    startHistory(s, true);
    at(1, 1);
    insertColumn(s);
    recordEdit(s, {"Insert Column", ""});
    const std::size_t bytes = s.history.stepBytes();
    EXPECT_LT(bytes, 2000u);
    const EditorSnapshot after = captureEditorState(s);
    undoEdit(s);
    redoEdit(s);
    expectSameState(captureEditorState(s), after, "redo of the insert");
}

TEST_F(History, OnLineUndoTakesTheServosToTheCurrentColumn)
{
    line.forceOpen(1);
    goOnLine(s);
    ASSERT_TRUE(s.onLine());
    gridClick(s, 4, 3);
    recordEdit(s, {"click", ""});
    ASSERT_EQ(s.vars.servosAtColumn, 3);

    // Drag servo 1 in column 3: the servo follows the bar.
    const int original = std::stoi(s.grid.cell(4, 3));
    barPressed(s, 0, 1, 1000);
    recordEdit(s, {"Move Servo 1", "drag"});
    barDragged(s, 0, 1, 1500);
    recordEdit(s, {"Move Servo 1", "drag"});
    const std::string dragged = s.grid.cell(4, 3);
    ASSERT_GT(std::stoi(dragged), original + 20);
    line.clearLog();

    ASSERT_TRUE(undoEdit(s));
    EXPECT_EQ(s.grid.cell(4, 3), std::to_string(original));
    // A smooth move from where the servo stood back to the column's value,
    // then the column's eight positions.
    const auto cmds = line.commands();
    ASSERT_GT(cmds.size(), 16u);
    int last = std::stoi(dragged);
    for (std::size_t i = 0; i + 8 < cmds.size(); ++i) {
        EXPECT_EQ(cmds[i].first, 0) << "only servo 1 moves";
        EXPECT_LT(cmds[i].second, last);
        EXPECT_GE(cmds[i].second, original);
        last = cmds[i].second;
    }
    for (int r = 4; r <= 11; ++r)
        EXPECT_EQ(cmds[cmds.size() - 12 + r], (std::pair<int, int>(r - 4, std::stoi(s.grid.cell(r, 3)))));
    EXPECT_EQ(s.vars.servosAtColumn, 3);
    EXPECT_EQ(s.grid.currentRow(), 4) << "the cursor is the one the step recorded";

    // Undoing a step made at another column takes the servos there, column by column.
    at(1, 5);
    gridClick(s, 1, 5);
    recordEdit(s, {"click", ""});
    ASSERT_EQ(s.vars.servosAtColumn, 5);
    redoEdit(s); // the drag again, in column 3
    EXPECT_EQ(s.vars.servosAtColumn, 3);
    EXPECT_EQ(s.grid.currentColumn(), 3);
    EXPECT_EQ(s.grid.cell(4, 3), dragged);
}
