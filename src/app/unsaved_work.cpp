#include "app/unsaved_work.h"

#include "app/main_form.h"
#include "app/session.h"
#include "app/session_history.h"
#include "link/modes.h"
#include "storage/config_file.h"
#include "storage/data_file.h"

namespace kalvor {

namespace {

constexpr const char* kConfigFailed = "Error getting configuration.";

bool savedJustNow(const Session& s)
{
    return !s.vars.DataFileName.empty() && s.view.status == "Data file " + s.vars.DataFileName + " Saved.";
}

bool openedJustNow(const Session& s)
{
    return !s.vars.DataFileName.empty() && s.view.status == "Data file " + s.vars.DataFileName + " Opened.";
}

// A configuration changes the tables the sequence was made against: steps
// from before it are not offered for undo. The sequence stays unsaved if it
// was, or if applying the configuration changed it (going Off Line homes).
void afterImport(Session& s, bool wasSaved)
{
    if (s.view.status == kConfigFailed) {
        recordEdit(s, {"Import configuration", ""});
        return;
    }
    const bool unchanged = captureEditorState(s).sameContent(s.history.current());
    startHistory(s, wasSaved && unchanged);
}

} // namespace

std::string saveChangesQuestion(const Session& s)
{
    if (s.vars.DataFileName.empty())
        return "Save changes to the untitled sequence?";
    return "Save changes to the sequence " + s.vars.DataFileName + "?";
}

bool settleUnsavedWork(Session& s)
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
        if (s.vars.DataFileName.empty())
            saveDataAsCommand(s);
        else
            saveDataCommand(s);
        return savedJustNow(s);
    default: return false;
    }
}

void newSequenceCommand(Session& s)
{
    if (!settleUnsavedWork(s))
        return;
    mnuNew_Click(s);
    recordEdit(s, {"New Sequence", "", true});
}

void openDataCommand(Session& s)
{
    if (!settleUnsavedWork(s))
        return;
    mnuOpen_Click(s);
    if (openedJustNow(s))
        startHistory(s, true);
}

bool openDataPathCommand(Session& s, const std::string& path)
{
    if (!settleUnsavedWork(s))
        return false;
    if (!openDataFile(s, path))
        return false;
    startHistory(s, true);
    return true;
}

void importConfigCommand(Session& s)
{
    const bool wasSaved = !hasUnsavedChanges(s);
    mnuImp_Config_Click(s);
    afterImport(s, wasSaved);
}

bool importConfigPathCommand(Session& s, const std::string& path)
{
    const bool wasSaved = !hasUnsavedChanges(s);
    const bool ok = importConfigFile(s, path);
    afterImport(s, wasSaved);
    return ok;
}

void saveDataCommand(Session& s)
{
    mnuSave_Click(s);
    if (savedJustNow(s))
        noteSaved(s);
}

void saveDataAsCommand(Session& s)
{
    mnuSaveAs_Click(s);
    if (savedJustNow(s))
        noteSaved(s);
}

bool exitCommand(Session& s)
{
    if (!hasUnsavedChanges(s))
        return mnuExit_Click(s);
    return quitAfterConfirmation(s);
}

bool quitAfterConfirmation(Session& s)
{
    if (!settleUnsavedWork(s))
        return false;
    selectOffLine(s);
    s.view.quitRequested = true;
    return true;
}

} // namespace kalvor
