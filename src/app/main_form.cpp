#include "app/main_form.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app/editor_state.h"
#include "app/modes.h"
#include "app/sound_commands.h"
#include "sequence/numbers.h"
#include "app/configuration_commands.h"
#include "storage/paths.h"

namespace kalvor {

std::string defaultConfigDir()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/Kalvor";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/Kalvor";
    return ".config/Kalvor";
}

namespace {

// A new session's grid: the row labels and one step with every servo at 127,
// its current column and its selection (rows 1..11) on that step, so that
// nothing later works on the label column.
void labelNewGrid(EditorState& s)
{
    EditorGrid& g = s.grid;
    g.setSelectionStartRow(1);
    g.setSelectionEndRow(11);

    g.setCurrentRow(0);
    g.setCurrentColumn(0);
    g.setCell(1, 0, "In");
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
        g.setCell(r, 0, formatInt(r - 3));
    g.setCell(2, 0, "dT");
    g.setCell(3, 0, "tT");

    g.setCell(0, 1, "1");
    g.setCell(1, 1, "0");
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        g.setCell(r, 1, "127");
        s.robot.atRow(r).home = 127;
    }
    g.setCurrentRow(kLastServoRow);
    g.setCurrentColumn(1);
    g.setSelectionStartColumn(1);
    g.setSelectionEndColumn(1);
}

// Applies the configuration file at path, which lies in the configuration
// folder. False when there is no folder, the file cannot be read, or its
// settings cannot be used (applying them throws then); *why says which.
bool applyDefaultConfiguration(EditorState& s, const std::string& path, std::string* why)
{
    std::error_code ec;
    if (s.configDir.empty() || !std::filesystem::is_directory(s.configDir, ec)) {
        *why = s.configDir + ": no such folder";
        return false;
    }
    s.vars.configFilePath = "Default.CFG";
    try {
        const auto record = readConfigRecord(path, why);
        if (!record) {
            *why = path + ": " + *why;
            return false;
        }
        applyConfiguration(s, record->settings, record->captions);
    } catch (const std::exception& e) {
        *why = path + ": " + e.what();
        return false;
    }
    return true;
}

} // namespace

void startEditor(EditorState& s)
{
    s.vars.servosAtColumn = 1;
    s.vars.homingInProgress = false;
    labelNewGrid(s);
    s.robot.baudRate = 9600;

    // Any failure to configure ends start-up with the one status text.
    const std::string defaultPath = pathInFolder(s.configDir, "Default.CFG");
    std::string why;
    const bool configured = applyDefaultConfiguration(s, defaultPath, &why);
    s.savedRobot = s.robot;
    if (!configured) {
        // On Line is refused later on: it says why.
        if (!s.line || !s.line->isOpen())
            s.portProblem = "no configuration (" + why + ")";
        s.setStatus("Error getting " + defaultPath + " config.");
        return;
    }
    // The first step starts at the configured home positions.
    EditorGrid& g = s.grid;
    const int col = g.currentColumn();
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
        g.setCell(r, col, formatInt(s.robot.atRow(r).home));

    // A stop during the first move keeps its own text.
    if (goOnLine(s).succeeded && !s.interrupted())
        s.setStatus("Welcome to Kalvor. Online operation enabled.");
}

bool confirmExit(EditorState& s)
{
    MsgAnswer answer = MsgAnswer::Cancel;
    if (s.prompter)
        answer = s.prompter->messageBox(
            {MsgIcon::Question, "Confirm", "Do you want to Quit?", MsgButtons::OkCancel, MsgAnswer::Cancel});
    if (answer != MsgAnswer::Ok)
        return false;
    goOffLine(s);
    s.view.quitRequested = true;
    return true;
}

void newSequence(EditorState& s)
{
    goOffLine(s);
    EditorGrid& g = s.grid;
    g.setColumnCount(2);
    g.setColumnCount(3);
    g.setCell(1, 1, "0");
    g.setCell(2, 1, "");
    g.setCell(3, 1, "");
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
        g.setCell(r, 1, formatInt(s.robot.atRow(r).home));
    s.vars.dataFilePath.clear();
    s.view.saveDataAction.enabled = false;
    s.view.title = kMainTitle;
    s.view.notes.clear();
    forgetSound(s);
    s.setStatus("All data ereased.");
    s.vars.servosAtColumn = 1;
    goOnLine(s);
}

const char* speedCaption(int value)
{
    switch (value) {
    case 1: return "Speed: Extra slow";
    case 2: return "Speed: Slow";
    case 3: return "Speed: Medium";
    case 4: return "Speed: Fast";
    case 5: return "Speed: Maximum";
    default: return "";
    }
}

void setSpeed(EditorState& s, int value)
{
    s.view.speed = value;
    s.view.speedCaption = speedCaption(value);
}

void openLimitsDialog(EditorState& s)
{
    goOffLine(s);
}

} // namespace kalvor
