#pragma once
// The session of the recovery tests, the same in the test and in the program
// it kills: the demo robot, a sequence opened from its file, then edits to
// both that are left unsaved.
#include <string>

#include "app/dialogs/captions_form.h"
#include "app/editing.h"
#include "app/editor_state.h"
#include "app/main_form.h"
#include "app/port_commands.h"
#include "app/sequence_files.h"
#include "app/session_history.h"
#include "app/unsaved_work.h"
#include "support/fake_line.h"
#include "support/scripted_prompter.h"

namespace kalvor::test {

struct RecoverySession {
    EditorState s;
    ScriptedPrompter prompter;
    VirtualClock clock;
    FakeLine line{&clock};

    RecoverySession(const std::string& configDir, const std::string& dataFile)
    {
        s.prompter = &prompter;
        s.clock = &clock;
        s.line = &line;
        s.configDir = configDir;
        startEditor(s);
        startHistory(s, true);
        if (!dataFile.empty())
            openDataPathCommand(s, dataFile);
    }

    void editSequence(int digit)
    {
        s.grid.setCurrentRow(5);
        s.grid.setCurrentColumn(2);
        gridKeyPress(s, key::Digit0 + digit);
        recordEdit(s, {"Typing", ""});
        editNotes(s, s.view.notes + " and more");
        recordEdit(s, {"Notes", ""});
    }

    void editConfiguration()
    {
        chooseBaudRate(s, 2400);
        CaptionsForm d = loadCaptionsForm(s);
        editCaption(d, 0, "Gripper 100%");
        acceptCaptions(s, d);
    }
};

} // namespace kalvor::test
