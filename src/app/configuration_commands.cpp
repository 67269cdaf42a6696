/*
 * Moves a robot's tables between the editor and configuration files. To save,
 * putConfigurationInSpareColumns lays the settings into eleven temporary columns at the grid's
 * right end. The settings block and the caption column are then read out as a ConfigRecord, the
 * record is written atomically, and the grid shrinks back. To import, a record is read and handed
 * to applyConfiguration, which checks the whole settings block before the robot changes, passes
 * the captions through the spare column, and ends by opening the port. configurationRecordOf and
 * robotOfConfigurationFile run these same steps on a scratch EditorState.
 */
#include "app/configuration_commands.h"

#include <filesystem>
#include <stdexcept>
#include <utility>

#include "app/prompter.h"
#include "app/file_dialogs.h"
#include "app/editor_state.h"
#include "app/modes.h"
#include "app/port_commands.h"
#include "app/sequence_files.h"
#include "sequence/numbers.h"
#include "sequence/step_numbers.h"
#include "storage/atomic_file.h"
#include "storage/paths.h"
#include "storage/record_line.h"
#include "storage/windows1252.h"

namespace kalvor {

namespace {

constexpr const char* kConfigFilter = "Kalvor Config files|*.CFG";
// Eleven columns: via, home, lower, upper, five velocities, baud and port, and the caption.
constexpr int kTempCols = 11;
constexpr const char* kCancelledReason = "no file chosen";
constexpr const char* kImportFailed = "Error getting configuration.";

// Steps 1 to 5 of Save Configuration, writing to `path`. The grid is back at
// its former number of columns on every path.
bool writeConfig(EditorState& s, const std::string& path, int* replaced, std::string* error)
{
    EditorGrid& g = s.grid;
    // The count is saved so that the temporary columns are removed even when building or writing
    // the record throws.
    const int cols = g.columnCount();
    bool ok = false;
    try {
        putConfigurationInSpareColumns(s);
        ConfigRecord record;
        // The selection that putConfigurationInSpareColumns leaves is the settings block, without
        // the caption column.
        record.settings = g.selectionBlock();
        // The selection narrows to the last column, the captions; its rows stay 1 to 11.
        g.setSelectionStartColumn(g.columnCount() - 1);
        g.setSelectionEndColumn(g.columnCount() - 1);
        record.captions = g.selectionBlock();
        // formatConfigRecord fills the count that the callers pass to replacedNote for the status
        // line.
        ok = writeFileAtomically(path, formatConfigRecord(record, replaced), error);
    } catch (const std::exception& e) {
        ok = false;
        *error = e.what();
    }
    // This runs after success, failure and exception alike.
    g.setColumnCount(cols);
    selectServosColumn(s);
    return ok;
}

CommandResult saveFailed(EditorState& s, std::string reason)
{
    s.setStatus("Data not saved.");
    return commandFailed(s, std::move(reason));
}

CommandResult importFailed(EditorState& s, std::string reason)
{
    s.setStatus(kImportFailed);
    return commandFailed(s, std::move(reason));
}

} // namespace

void putConfigurationInSpareColumns(EditorState& s)
{
    EditorGrid& g = s.grid;
    // n is the old count, so the new columns are n to n+10: via, home, lower, upper, the
    // velocities at n+4 to n+8, baud (row 1) and Comm port (row 2) at n+9, and the caption at
    // n+10.
    const int n = g.columnCount();
    const Robot& v = s.robot;
    g.setColumnCount(n + kTempCols);
    // Each cell is written through the cursor and the current text, so the cursor moves; the final
    // select sets the selection the callers read.
    auto put = [&](int row, int col, const std::string& text) {
        g.setCurrentRow(row);
        g.setCurrentColumn(col);
        g.setCurrentText(text);
    };
    put(1, n + 9, formatInt(v.baudRate));
    put(2, n + 9, formatInt(v.commPort));
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        put(r, n, formatInt(v.atRow(r).via));
        put(r, n + 1, formatInt(v.atRow(r).home));
        put(r, n + 2, formatInt(v.atRow(r).lower));
        put(r, n + 3, formatInt(v.atRow(r).upper));
        for (int k = 1; k <= 5; ++k)
            put(r, n + 3 + k, formatInt(v.atRow(r).velocity[k - 1]));
        // A caption must stay one cell of one line.
        put(r, n + 10, sanitizeCaption(v.atRow(r).caption));
    }
    // For example, with n=6 the count becomes 17, so this selects columns 6 to 15 and leaves
    // caption column 16 out.
    g.select(1, g.columnCount() - kTempCols, 11, g.columnCount() - 2);
}

void applyConfiguration(EditorState& s, const std::string& textData, const std::string& textData2)
{
    // Check the whole settings block before any table changes.
    {
        // The StepNumbers here are thrown away; only the verdict matters, and a failure throws its
        // reason before the robot is touched.
        StepNumbers scratch;
        std::string why;
        if (!parseSettingsBlock(textData, scratch, &why))
            throw std::runtime_error(why);
    }
    // A cell the block does not reach (a short line, a missing line) reads
    // as an empty cell, 0: the numbers start at 0 for every import.
    StepNumbers pb;
    // This result is not checked, because the whole block already read without error above.
    parseGridBlock(textData, pb);
    Robot& v = s.robot;
    takeRobotSettings(pb, v);

    // The captions pass through the spare column, which gets its text back.
    EditorGrid& g = s.grid;
    const int spare = s.spareCol();
    g.select(1, spare, 11, spare);
    // The spare column's own text is kept so it can be written back once the captions have been
    // read from it.
    const std::string kept = g.selectionBlock();
    g.setSelectionBlock(textData2);
    g.setCurrentColumn(spare);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        g.setCurrentRow(r);
        // After textData2 is pasted, each servo row's cell in the spare column gives that servo's
        // caption.
        v.atRow(r).caption = sanitizeCaption(g.currentText());
    }
    g.setSelectionBlock(kept);

    // Column 0 is the label column; each caption goes there and into servoLabels, which is indexed
    // from 0.
    g.setCurrentColumn(0);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        g.setCurrentRow(r);
        g.setCurrentText(v.atRow(r).caption);
        s.view.servoLabels[r - kFirstServoRow] = v.atRow(r).caption;
    }
    g.setSelectionStartRow(1);
    g.setSelectionEndRow(11);
    selectServosColumn(s);
    // The CommandResult of the opening is dropped here.
    openConfiguredPort(s);
}

ConfigRecord configurationRecordOf(const Robot& robot)
{
    // Built in a grid of its own, as Save Configuration builds it, so that
    // the user's grid, cursor and selection stay untouched.
    EditorState scratch;
    // The robot is copied in so the scratch grid's new columns hold its values.
    scratch.robot = robot;
    putConfigurationInSpareColumns(scratch);
    EditorGrid& g = scratch.grid;
    ConfigRecord record;
    record.settings = g.selectionBlock();
    g.setSelectionStartColumn(g.columnCount() - 1);
    g.setSelectionEndColumn(g.columnCount() - 1);
    record.captions = g.selectionBlock();
    return record;
}

std::optional<Robot> robotOfConfigurationFile(const std::string& path)
{
    // A file that cannot be read, or a record that throws when applied, gives nothing; the reason
    // is dropped.
    const auto record = readConfigRecord(path);
    if (!record)
        return std::nullopt;
    EditorState scratch; // no line: nothing is opened
    try {
        applyConfiguration(scratch, record->settings, record->captions);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return scratch.robot;
}

FileDialogRequest importConfigDialog()
{
    return FileDialogRequest{"Open Configuration file...", kConfigFilter, 1, "", false, "", ""};
}

FileDialogRequest saveConfigDialog()
{
    return FileDialogRequest{"Save Config As...", kConfigFilter, 1, "", true, "", ""};
}

CommandResult importConfiguration(EditorState& s, const std::string& path)
{
    std::string why;
    const auto record = readConfigRecord(path, &why);
    if (!record)
        return importFailed(s, why);
    s.vars.configFilePath = path;
    s.setStatus("Config file " + path + " Opened.");
    try {
        applyConfiguration(s, record->settings, record->captions);
    } catch (const std::exception& e) {
        return importFailed(s, e.what());
    }
    // Only a successful import enables Save configuration, records the robot as saved and goes Off
    // Line.
    s.view.saveConfigurationAction.enabled = true;
    s.savedRobot = s.robot;
    goOffLine(s);
    return commandSucceeded(s);
}

CommandResult saveConfigurationTo(EditorState& s, const std::string& path, int* replaced)
{
    // The count reaches *replaced only after a successful write.
    int lost = 0;
    std::string why;
    if (!writeConfig(s, path, &lost, &why))
        return saveFailed(s, why);
    if (replaced)
        *replaced = lost;
    s.vars.configFilePath = path;
    s.savedRobot = s.robot;
    s.setStatus("Config file " + path + " Saved." + replacedNote(lost));
    return commandSucceeded(s);
}

std::string configurationInUse(const EditorState& s)
{
    // With no file imported or saved, Default.CFG in the configuration folder is used.
    return pathInFolder(s.configDir, s.vars.configFilePath.empty() ? "Default.CFG" : s.vars.configFilePath);
}

CommandResult askAndImportConfiguration(EditorState& s)
{
    const auto path = askOpenPath(s, importConfigDialog(), FileKind::Configuration);
    if (!path)
        return importFailed(s, kCancelledReason);
    return importConfiguration(s, *path);
}

CommandResult saveConfiguration(EditorState& s)
{
    // Only an import enables this entry, so the name is a full path; a bare
    // name would be one in the configuration folder.
    const std::string name = s.vars.configFilePath;
    int lost = 0;
    std::string why;
    if (!writeConfig(s, pathInFolder(s.configDir, name), &lost, &why))
        return saveFailed(s, why);
    s.savedRobot = s.robot;
    s.setStatus("Config file " + name + " Saved." + replacedNote(lost));
    return commandSucceeded(s);
}

CommandResult saveConfigurationAs(EditorState& s)
{
    return saveConfigurationAsOffering(s, {});
}

CommandResult saveConfigurationAsOffering(EditorState& s, const std::string& offered)
{
    // A cancelled dialog still sets the column count back and reselects the servos column, as
    // writeConfig does.
    const int cols = s.grid.columnCount();
    FileDialogRequest request = saveConfigDialog();
    if (!offered.empty()) {
        // The offered path splits into the dialog's start folder and file name; for example,
        // cfg/Robot.CFG gives cfg and Robot.CFG.
        const std::filesystem::path p(offered);
        request.startFolder = p.parent_path().string();
        request.fileName = p.filename().string();
    }
    const auto path = askSavePath(s, request, FileKind::Configuration);
    if (!path) {
        s.grid.setColumnCount(cols);
        selectServosColumn(s);
        return saveFailed(s, kCancelledReason);
    }
    return saveConfigurationTo(s, *path);
}

} // namespace kalvor
