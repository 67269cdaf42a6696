/*
 * Backs a run without a window: applying a configuration record, opening the line at a chosen port
 * and baud, reporting whether the line opened, and repairing unknown interpolation codes.
 * applyConfigurationRecord turns an exception thrown by applyConfiguration into a failed
 * CommandResult. The port openers store the Comm index and baud in s.robot, then open again
 * through openConfiguredPort, and lineOpened is asked afterwards. repairUnknownCodes takes a copy
 * of the In row, repairs it, and lists the changed steps for describeChangedCodes to print.
 */
#include "app/batch_commands.h"

#include <cstdint>
#include <exception>

#include "app/configuration_commands.h"
#include "app/editing.h"
#include "app/editor_state.h"
#include "app/port_commands.h"
#include "sequence/numbers.h"
#include "sequence/rows.h"

namespace kalvor {

CommandResult applyConfigurationRecord(EditorState& s, const ConfigRecord& record)
{
    try {
        applyConfiguration(s, record.settings, record.captions);
    } catch (const std::exception& e) {
        return commandFailed(s, e.what());
    }
    return commandSucceeded(s);
}

CommandResult reopenPortAtBaud(EditorState& s, int baud)
{
    // openConfiguredPort is given only the state, so the baud has to be in s.robot before it is
    // called.
    s.robot.baudRate = static_cast<std::int16_t>(baud);
    return openConfiguredPort(s);
}

CommandResult openCommPortAtBaud(EditorState& s, int index, int baud)
{
    s.robot.commPort = static_cast<std::int16_t>(index);
    return reopenPortAtBaud(s, baud);
}

CommandResult lineOpened(const EditorState& s)
{
    if (s.line && s.line->isOpen())
        return commandSucceeded(s);
    return commandFailed(s, s.portProblem);
}

std::vector<ChangedCode> repairUnknownCodes(EditorState& s)
{
    EditorGrid& g = s.grid;
    // Steps are columns 1 to columnCount()-2; column 0 holds labels and the last column is the
    // empty spare.
    const int last = g.columnCount() - 2;
    std::vector<std::string> before;
    bool unknown = false;
    for (int k = 1; k <= last; ++k) {
        before.push_back(g.cell(kInRow, k));
        const auto code = readCellInt16(before.back());
        // A cell that does not read as a number gives no code and does not count; 4 or -1 does.
        unknown = unknown || (code && (*code < 0 || *code > 3));
    }
    if (!unknown)
        return {};
    // The current row is put back after the repair.
    const int row = g.currentRow();
    repairInterpolationRow(s);
    g.setCurrentRow(row);
    std::vector<ChangedCode> changed;
    for (int k = 1; k <= last; ++k)
        if (g.cell(kInRow, k) != before[static_cast<std::size_t>(k - 1)])
            changed.push_back({k, before[static_cast<std::size_t>(k - 1)], g.cell(kInRow, k)});
    return changed;
}

std::string describeChangedCodes(const std::vector<ChangedCode>& changed)
{
    std::string out;
    for (const ChangedCode& c : changed)
        out += (out.empty() ? "" : ", ") + ("step " + formatInt(c.step) + ": " + c.before + " -> " + c.after);
    return out;
}

} // namespace kalvor
