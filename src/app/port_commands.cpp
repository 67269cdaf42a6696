#include "app/port_commands.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/command_result.h"
#include "app/editor_state.h"
#include "app/modes.h"
#include "link/player.h"

namespace kalvor {

namespace {

constexpr int kOutBufferSize = 1024;

void clearPortChecks(EditorState& s)
{
    for (int i = 1; i <= 4; ++i)
        s.view.commPortActions[i].checked = false;
}

void checkPort(EditorState& s, int n)
{
    for (int i = 1; i <= 4; ++i)
        s.view.commPortActions[i].checked = i == n;
}

// The fixed text, then on its own line the device and the system's reason.
// Returns the failure to open.
CommandResult portProblemBox(EditorState& s, int n, const std::string& reason)
{
    s.portProblem = reason;
    s.setStatus("Error opening com port " + std::to_string(n) + (reason.empty() ? "." : ": " + reason));
    std::string text = "Error opening com port " + std::to_string(n) + " . Please try onother one.";
    if (!reason.empty())
        text += "\n" + reason;
    if (s.prompter)
        s.prompter->messageBox({MsgIcon::Critical, "Com Port Problem", text, MsgButtons::Ok, MsgAnswer::Ok});
    return commandFailed(s, reason.empty() ? "the port did not open" : reason);
}

const char* const kNoLineReason = "no serial line to open";

int baudOf(const EditorState& s)
{
    return s.robot.baudRate > 0 ? s.robot.baudRate : 9600;
}

// The player's hooks for a command of this session: a stop from the user
// or a signal, the screen following, the window's rest.
PlayHooks hooksOf(EditorState& s)
{
    PlayHooks h{[&s] { return s.interrupted(); }, [&s] { s.pump(); }, [&s](double until) { s.restUntil(until); }, {}};
    // A board that resets on opening: the status line counts down its wait,
    // then shows again what it said.
    auto before = std::make_shared<std::optional<std::string>>();
    h.settling = [&s, before](double left) {
        if (left <= 0) {
            if (*before)
                s.setStatus(**before);
            before->reset();
            return;
        }
        if (!*before)
            *before = s.view.status;
        // Tenths by hand: the figure reads the same in every locale.
        const long tenths = std::lround(std::ceil(left * 10));
        s.setStatus("Waiting for the board to start: " + std::to_string(tenths / 10) + "." +
                    std::to_string(tenths % 10) + " s...");
    };
    return h;
}

// Waits on the player; a lost line is given up here.
bool settled(EditorState& s, PlayEnd end)
{
    if (end == PlayEnd::Lost)
        handleLostPort(s);
    return end == PlayEnd::Done;
}

} // namespace

std::string lineSettings(int baudRate)
{
    return std::to_string(baudRate) + ",N,8,1";
}

std::string encodeSscCommand(int servo, int position)
{
    std::string out(3, '\0');
    out[0] = static_cast<char>(255);
    out[1] = static_cast<char>(static_cast<unsigned char>(servo));
    out[2] = static_cast<char>(static_cast<unsigned char>(std::clamp(position, 0, 255)));
    return out;
}

void handleLostPort(EditorState& s)
{
    if (s.line)
        s.line->close();
    s.pacer.reset();
    clearPortChecks(s);
    s.setStatus(kPortLostText);
    // With the port closed the Off Line switch sends nothing and keeps the
    // status text.
    goOffLine(s);
}

bool queueCommand(EditorState& s, int servo, int position)
{
    if (!s.line || !s.line->isOpen())
        return false;
    s.pacer.queue(encodeSscCommand(servo, position));
    return keepPace(s);
}

bool keepPace(EditorState& s)
{
    if (!s.line || !s.line->isOpen())
        return false;
    if (s.pacer.idle())
        return true;
    // Without a clock there is nothing to pace by: everything goes at once.
    const bool ok = s.clock ? s.pacer.writeDue(*s.line, baudOf(s), s.clock->seconds()) : s.pacer.writeAll(*s.line);
    if (ok)
        return true;
    handleLostPort(s);
    return false;
}

bool finishSending(EditorState& s)
{
    if (!s.line || !s.line->isOpen())
        return false;
    if (!s.clock)
        return keepPace(s);
    return settled(s, Player(*s.line, s.pacer, *s.clock, baudOf(s)).handOver(hooksOf(s)));
}

bool waitForLine(EditorState& s)
{
    if (!s.line || !s.line->isOpen())
        return false;
    if (!s.clock)
        return s.line->drain();
    return settled(s, Player(*s.line, s.pacer, *s.clock, baudOf(s)).carry(hooksOf(s)));
}

bool sendServoCommand(EditorState& s, int servo, int position)
{
    return queueCommand(s, servo, position) && finishSending(s);
}

CommandResult openConfiguredPort(EditorState& s)
{
    auto& v = s.view;
    const bool is2400 = s.robot.baudRate == 2400;
    v.baud2400Action.checked = is2400;
    v.baud9600Action.checked = !is2400;
    if (!s.line)
        return commandFailed(s, kNoLineReason);
    if (s.line->isOpen())
        s.line->close();
    s.pacer.reset();
    const std::string settings = lineSettings(s.robot.baudRate);
    if (!s.line->setSettings(settings))
        throw std::runtime_error("the port refuses the settings " + settings);
    const int n = s.robot.commPort;
    std::string reason;
    if (!s.line->open(n, settings, kOutBufferSize, &reason)) {
        clearPortChecks(s);
        return portProblemBox(s, n, reason);
    }
    s.portProblem.clear();
    checkPort(s, n);
    return commandSucceeded(s);
}

bool sendBytes(EditorState& s, const std::string& ascData)
{
    if (!s.line || !s.line->isOpen())
        return false;
    s.pacer.queue(ascData);
    return finishSending(s);
}

bool sendStreamPieces(EditorState& s, LinePacer::Source source)
{
    if (!s.line || !s.line->isOpen())
        return false;
    s.pacer.queue(std::move(source));
    return finishSending(s);
}

CommandResult choosePort(EditorState& s, int index)
{
    if (!s.line)
        return commandFailed(s, kNoLineReason);
    if (s.line->isOpen())
        s.line->close();
    s.pacer.reset();
    checkPort(s, index);
    s.robot.commPort = static_cast<std::int16_t>(index);
    // The port opens with the settings last given, by openConfiguredPort or the speed menu.
    std::string reason;
    if (s.line->open(index, s.line->currentSettings(), s.line->currentOutBufferSize(), &reason)) {
        s.portProblem.clear();
        s.setStatus("Com Port " + std::to_string(index) + " successfully opened.");
        return commandSucceeded(s);
    }
    clearPortChecks(s);
    goOffLine(s);
    return portProblemBox(s, index, reason);
}

void chooseBaudRate(EditorState& s, int baud)
{
    auto& v = s.view;
    v.baud2400Action.checked = baud == 2400;
    v.baud9600Action.checked = baud == 9600;
    s.setStatus(baud == 2400 ? "Baudrate set to 2400. Warning:SSC won't respond if set to 9600 baud."
                             : "Baudrate set to 9600. Warning:SSC won't respond if set to 2400 baud.");
    s.robot.baudRate = static_cast<std::int16_t>(baud);
    if (!s.line)
        return;
    // The open port changes speed in place. Both rates are always valid, so a
    // refusal on an open port means the device is gone.
    if (!s.line->setSettings(lineSettings(baud)) && s.line->isOpen())
        handleLostPort(s);
}

} // namespace kalvor
