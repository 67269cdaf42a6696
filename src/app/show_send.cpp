/*
 * Plans a Send Show to Board from the session: the step count against the board's capacity, the
 * baud, the settle time and the device of the chosen Comm port, and the encoded show. The plan's
 * refusal text names the first check that fails. Around the upload the editor's line is closed,
 * then reopened afterwards on the robot's Comm port with the settings it had.
 */
#include "app/show_send.h"

#include "app/editor_state.h"
#include "app/editor_trajectory.h"
#include "link/host_line.h"
#include "sequence/numbers.h"
#include "storage/file_io.h"

namespace kalvor {

ShowSendPlan planShowSend(const EditorState& s, const board::ShowOptions& options)
{
    ShowSendPlan plan;
    const int steps = s.lastDataCol();
    plan.capacityText = formatInt(steps) + " of " + formatInt(plan.capacity) + " steps";
    plan.baud = s.robot.baudRate;
    // A Comm port outside 1..4 falls back to Comm1, so a bad setting still ends in a device or in
    // a refusal that names Comm1.
    const int port = s.robot.commPort >= 1 && s.robot.commPort <= 4 ? s.robot.commPort : 1;
    std::string why;
    plan.device = portDevice(s.configDir, port, &why);
    std::string ini;
    // The settle time keeps the plan's default unless ports.ini gives a positive value for this
    // port.
    if (readWholeFile(s.configDir + "/ports.ini", ini)) {
        if (const int settle = portSettleMsFromIni(ini, port); settle > 0)
            plan.settleMs = settle;
    }
    // The checks run in this order and only the first failure becomes the refusal. A show that
    // fails to build reports the builder's reason, even when it is also too long.
    if (!board::buildShowFromBlock(wholeSequenceBlock(s), steps, s.robot, options, plan.show, &why))
        plan.refusal = why;
    else if (steps > plan.capacity)
        plan.refusal = "The show has " + formatInt(steps) + " steps; the board keeps at most " +
                       formatInt(plan.capacity) + ". Use kalvor-cli board-image for longer shows.";
    else if (plan.device.empty())
        plan.refusal = "Comm" + formatInt(port) + " maps to no device" + (why.empty() ? "" : ": " + why);
    else if (plan.device == kVirtualDevice)
        plan.refusal = "Comm" + formatInt(port) + " is the virtual controller; choose the board's port.";
    else if (plan.baud != 2400 && plan.baud != 9600)
        plan.refusal = "The board runs at 2400 or 9600 baud, not " + formatInt(plan.baud) + ".";
    return plan;
}

bool releaseLineForBoard(EditorState& s)
{
    if (!s.line || !s.line->isOpen())
        return false;
    s.line->close();
    return true;
}

CommandResult restoreLineAfterBoard(EditorState& s)
{
    // Something else may have opened it meanwhile (a port chosen anew).
    if (s.line && s.line->isOpen())
        return commandSucceeded(s);
    std::string reason;
    // Reopens with the line's own current settings and buffer size. Without a line object the
    // failure reason stays empty.
    if (s.line && s.line->open(s.robot.commPort, s.line->currentSettings(), s.line->currentOutBufferSize(), &reason))
        return commandSucceeded(s);
    return commandFailed(s, reason);
}

} // namespace kalvor
