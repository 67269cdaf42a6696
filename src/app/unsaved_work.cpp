/*
 * Guards the file commands with save questions. settleUnsavedWork and settleUnsavedConfiguration
 * ask Save, Discard or Cancel through s.prompter and return true only when the caller may go on;
 * each command calls them before acting and stops on false. Saves pass through afterSave to mark
 * the history's saved state. Opening a sequence starts a history counted as saved, while importing
 * a configuration restarts it and counts it saved only if it was saved before and its content is
 * unchanged.
 */
#include "app/unsaved_work.h"

#include "app/main_form.h"
#include "app/editor_state.h"
#include "app/session_history.h"
#include "app/modes.h"
#include "app/configuration_commands.h"
#include "app/sequence_files.h"

namespace kalvor {

namespace {

// Returned by the path commands when a question was cancelled, with no status of its own.
constexpr const char* kKeptUnsavedReason = "the unsaved changes were kept";

// A saved sequence is the history's saved state from now on.
CommandResult afterSave(EditorState& s, CommandResult saved)
{
    if (saved)
        noteSaved(s);
    return saved;
}

// A configuration changes the tables the sequence was made against: steps
// from before it are not offered for undo. The sequence stays unsaved if it
// was, or if applying the configuration changed it (going Off Line homes).
void afterImport(EditorState& s, const CommandResult& imported, bool wasSaved)
{
    // A failed import keeps the existing history and records an edit under the import's name in
    // place of restarting it.
    if (!imported) {
        recordEdit(s, {"Import configuration", ""});
        return;
    }
    // Compares the editor now with the history's current entry; any difference, such as homing on
    // going Off Line, makes the fresh history start unsaved.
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
    // With no prompter nothing can be asked, so unsaved work blocks the command.
    if (!s.prompter)
        return false;
    const MsgAnswer answer = s.prompter->messageBox(
        {MsgIcon::Exclamation, "Confirm", saveChangesQuestion(s), MsgButtons::SaveDiscardCancel, MsgAnswer::Save});
    switch (answer) {
    case MsgAnswer::Discard: return true;
    case MsgAnswer::Save:
        // An untitled sequence has no path, so Save goes through Save As; a failed or cancelled
        // save gives false and the caller stops.
        return s.vars.dataFilePath.empty() ? saveDataAsCommand(s).succeeded : saveDataCommand(s).succeeded;
    // Cancel, and any other answer, keeps the work and stops the caller.
    default: return false;
    }
}

std::string saveConfigurationQuestion(const EditorState& s)
{
    return "Save changes to the robot configuration " + configurationInUse(s) + "?";
}

bool settleUnsavedConfiguration(EditorState& s)
{
    if (!s.configurationUnsaved())
        return true;
    if (!s.prompter)
        return false;
    const MsgAnswer answer = s.prompter->messageBox({MsgIcon::Exclamation, "Confirm", saveConfigurationQuestion(s),
                                                     MsgButtons::SaveDiscardCancel, MsgAnswer::Save});
    switch (answer) {
    case MsgAnswer::Discard: return true;
    case MsgAnswer::Save:
        return s.view.saveConfigurationAction.enabled ? saveConfiguration(s).succeeded
                                                      : saveConfigurationAsOffering(s, configurationInUse(s)).succeeded;
    default: return false;
    }
}

void newSequenceCommand(EditorState& s)
{
    // The sequence question comes first; cancelling it skips the configuration question.
    if (!settleUnsavedWork(s) || !settleUnsavedConfiguration(s))
        return;
    newSequence(s);
    recordEdit(s, {"New Sequence", "", true});
}

void openDataCommand(EditorState& s)
{
    if (!settleUnsavedWork(s))
        return;
    if (askAndOpenSequence(s)) {
        startHistory(s, true);
        warnOfCellsNotNumbers(s);
    }
}

CommandResult openDataPathCommand(EditorState& s, const std::string& path)
{
    if (!settleUnsavedWork(s))
        return commandFailed(s, kKeptUnsavedReason);
    const CommandResult opened = openSequenceFile(s, path);
    if (opened) {
        startHistory(s, true);
        warnOfCellsNotNumbers(s);
    } else if (!opened.reason.empty()) // no dialog showed which file: name it with the fault
        s.setStatus(opened.status + " " +
                    (opened.reason.find(path) == std::string::npos ? path + ": " + opened.reason : opened.reason));
    return opened;
}

void importConfigCommand(EditorState& s)
{
    if (!settleUnsavedConfiguration(s))
        return;
    // Taken before the import, which may change the sequence.
    const bool wasSaved = !hasUnsavedChanges(s);
    afterImport(s, askAndImportConfiguration(s), wasSaved);
}

CommandResult importConfigPathCommand(EditorState& s, const std::string& path)
{
    if (!settleUnsavedConfiguration(s))
        return commandFailed(s, kKeptUnsavedReason);
    const bool wasSaved = !hasUnsavedChanges(s);
    const CommandResult imported = importConfiguration(s, path);
    afterImport(s, imported, wasSaved);
    return imported;
}

CommandResult saveDataCommand(EditorState& s)
{
    return afterSave(s, saveSequence(s));
}

CommandResult saveDataAsCommand(EditorState& s)
{
    return afterSave(s, saveSequenceAs(s));
}

bool exitCommand(EditorState& s)
{
    if (!hasUnsavedChanges(s) && !s.configurationUnsaved())
        return confirmExit(s);
    return quitAfterConfirmation(s);
}

bool quitAfterConfirmation(EditorState& s)
{
    if (!settleUnsavedWork(s) || !settleUnsavedConfiguration(s))
        return false;
    // Off Line is selected before the quit is requested.
    goOffLine(s);
    s.view.quitRequested = true;
    return true;
}

} // namespace kalvor
