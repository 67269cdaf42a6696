#include "app/unsaved_work.h"

#include "app/main_form.h"
#include "app/editor_state.h"
#include "app/session_history.h"
#include "app/modes.h"
#include "app/configuration_commands.h"
#include "app/sequence_files.h"

namespace kalvor {

namespace {

constexpr const char* kConfigFailed = "Error getting configuration.";

bool savedJustNow(const EditorState& s)
{
    return !s.vars.dataFilePath.empty() && s.view.status == "Data file " + s.vars.dataFilePath + " Saved.";
}

bool openedJustNow(const EditorState& s)
{
    return !s.vars.dataFilePath.empty() && s.view.status == "Data file " + s.vars.dataFilePath + " Opened.";
}

// A configuration changes the tables the sequence was made against: steps
// from before it are not offered for undo. The sequence stays unsaved if it
// was, or if applying the configuration changed it (going Off Line homes).
void afterImport(EditorState& s, bool wasSaved)
{
    if (s.view.status == kConfigFailed) {
        recordEdit(s, {"Import configuration", ""});
        return;
    }
    const bool unchanged = captureEditorState(s).sameContent(s.history.current());
    startHistory(s, wasSaved && unchanged);
}

} // namespace

std::string saveChangesQuestion(const EditorState& s)
{
    if (s.vars.dataFilePath.empty())
        return "Save changes to the untitled sequence?";
    return "Save changes to the sequence " + s.vars.dataFilePath + "?";
}

bool settleUnsavedWork(EditorState& s)
{
    if (!hasUnsavedChanges(s))
        return true;
    if (!s.prompter)
        return false;
    const MsgAnswer answer = s.prompter->messageBox(
        {MsgIcon::Exclamation, "Confirm", saveChangesQuestion(s), MsgButtons::SaveDiscardCancel, MsgAnswer::Save});
    switch (answer) {
    case MsgAnswer::Discard: return true;
    case MsgAnswer::Save:
        if (s.vars.dataFilePath.empty())
            saveDataAsCommand(s);
        else
            saveDataCommand(s);
        return savedJustNow(s);
    default: return false;
    }
}

void newSequenceCommand(EditorState& s)
{
    if (!settleUnsavedWork(s))
        return;
    newSequence(s);
    recordEdit(s, {"New Sequence", "", true});
}

void openDataCommand(EditorState& s)
{
    if (!settleUnsavedWork(s))
        return;
    askAndOpenSequence(s);
    if (openedJustNow(s))
        startHistory(s, true);
}

bool openDataPathCommand(EditorState& s, const std::string& path)
{
    if (!settleUnsavedWork(s))
        return false;
    if (!openSequenceFile(s, path))
        return false;
    startHistory(s, true);
    return true;
}

void importConfigCommand(EditorState& s)
{
    const bool wasSaved = !hasUnsavedChanges(s);
    askAndImportConfiguration(s);
    afterImport(s, wasSaved);
}

bool importConfigPathCommand(EditorState& s, const std::string& path)
{
    const bool wasSaved = !hasUnsavedChanges(s);
    const bool ok = importConfiguration(s, path);
    afterImport(s, wasSaved);
    return ok;
}

void saveDataCommand(EditorState& s)
{
    saveSequence(s);
    if (savedJustNow(s))
        noteSaved(s);
}

void saveDataAsCommand(EditorState& s)
{
    saveSequenceAs(s);
    if (savedJustNow(s))
        noteSaved(s);
}

bool exitCommand(EditorState& s)
{
    if (!hasUnsavedChanges(s))
        return confirmExit(s);
    return quitAfterConfirmation(s);
}

bool quitAfterConfirmation(EditorState& s)
{
    if (!settleUnsavedWork(s))
        return false;
    goOffLine(s);
    s.view.quitRequested = true;
    return true;
}

} // namespace kalvor
