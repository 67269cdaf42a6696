#include "link/ssc_port.h"

#include <algorithm>
#include <stdexcept>

#include "app/session.h"
#include "link/modes.h"

namespace kalvor {

namespace {

constexpr int kOutBufferSize = 1024;
// How often a send lets the window look at its input (a stop) and repaint.
// A stop noticed late adds to what the line still carries after it.
constexpr double kPumpSeconds = 0.005;
// Longest rest while bytes wait for the line: well inside the lead, so the
// line never runs dry, and short enough to notice a stop at once.
constexpr double kPaceRestSeconds = 0.004;

void clearPortChecks(Session& s)
{
    for (int i = 1; i <= 4; ++i)
        s.view.mnuComm[i].checked = false;
}

void checkPort(Session& s, int n)
{
    for (int i = 1; i <= 4; ++i)
        s.view.mnuComm[i].checked = i == n;
}

// The fixed text, then on its own line the device and the system's reason.
void portProblemBox(Session& s, int n, const std::string& reason)
{
    s.portProblem = reason;
    s.setStatus("Error opening com port " + std::to_string(n) + (reason.empty() ? "." : ": " + reason));
    std::string text = "Error opening com port " + std::to_string(n) + " . Please try onother one.";
    if (!reason.empty())
        text += "\n" + reason;
    if (s.prompter)
        s.prompter->messageBox({MsgIcon::Critical, "Com Port Problem", text, MsgButtons::Ok, MsgAnswer::Ok});
}

int baudOf(const Session& s)
{
    return s.vars.BaudRate > 0 ? s.vars.BaudRate : 9600;
}

// Waits, letting the screen follow, until done() holds. False when the port
// failed (it is given up) or a stop was asked for.
template <class Done>
bool waitOnLine(Session& s, Done done)
{
    Clock& clock = *s.clock;
    double lastPump = clock.seconds();
    for (;;) {
        if (s.interrupted()) {
            s.pacer.dropQueued();
            return false;
        }
        const double t = clock.seconds();
        if (!s.pacer.writeDue(*s.line, baudOf(s), t)) {
            portLost(s);
            return false;
        }
        const int state = done(t);
        if (state < 0 || s.pacer.stalled(t)) {
            portLost(s);
            return false;
        }
        if (state > 0)
            return true;
        if (t - lastPump >= kPumpSeconds) {
            s.pump();
            lastPump = t;
        }
        clock.sleepUntil(t + std::min(kPaceRestSeconds, 30.0 / baudOf(s)));
    }
}

} // namespace

std::string lineSettings(int baudRate)
{
    return std::to_string(baudRate) + ",N,8,1";
}

std::string sscCommand(int servo, int position)
{
    std::string out(3, '\0');
    out[0] = static_cast<char>(255);
    out[1] = static_cast<char>(static_cast<unsigned char>(servo));
    out[2] = static_cast<char>(static_cast<unsigned char>(std::clamp(position, 0, 255)));
    return out;
}

void portLost(Session& s)
{
    if (s.line)
        s.line->close();
    s.pacer.reset();
    clearPortChecks(s);
    s.setStatus(kPortLostText);
    // With the port closed the Off Line switch sends nothing and keeps the
    // status text.
    selectOffLine(s);
}

bool queueCommand(Session& s, int servo, int position)
{
    if (!s.line || !s.line->isOpen())
        return false;
    s.pacer.queue(sscCommand(servo, position));
    return keepPace(s);
}

bool keepPace(Session& s)
{
    if (!s.line || !s.line->isOpen())
        return false;
    if (s.pacer.idle())
        return true;
    // Without a clock there is nothing to pace by: everything goes at once.
    const bool ok = s.clock ? s.pacer.writeDue(*s.line, baudOf(s), s.clock->seconds())
                            : s.pacer.writeAll(*s.line);
    if (ok)
        return true;
    portLost(s);
    return false;
}

bool finishSending(Session& s)
{
    if (!s.line || !s.line->isOpen())
        return false;
    if (!s.clock)
        return keepPace(s);
    return waitOnLine(s, [&](double) { return s.pacer.idle() ? 1 : 0; });
}

bool waitForLine(Session& s)
{
    if (!s.line || !s.line->isOpen())
        return false;
    if (!s.clock)
        return s.line->drain();
    return waitOnLine(s, [&](double t) {
        if (!s.pacer.idle())
            return 0;
        const double left = s.pacer.unsent(*s.line, baudOf(s), t);
        return left < 0 ? -1 : left <= 0 ? 1 : 0;
    });
}

bool sendCommand(Session& s, int servo, int position)
{
    return queueCommand(s, servo, position) && finishSending(s);
}

void OpenPort(Session& s)
{
    auto& v = s.view;
    const bool is2400 = s.vars.BaudRate == 2400;
    v.mnuBaudrate_2400.checked = is2400;
    v.mnuBaudrate_9600.checked = !is2400;
    if (!s.line)
        return;
    if (s.line->isOpen())
        s.line->close();
    s.pacer.reset();
    const std::string settings = lineSettings(s.vars.BaudRate);
    if (!s.line->setSettings(settings))
        throw std::runtime_error("the port refuses the settings " + settings);
    const int n = s.vars.CommPortNumber;
    std::string reason;
    if (s.line->open(n, settings, kOutBufferSize, &reason)) {
        s.portProblem.clear();
        checkPort(s, n);
    } else {
        clearPortChecks(s);
        portProblemBox(s, n, reason);
    }
}

bool outputData(Session& s, const std::string& ascData)
{
    if (!s.line || !s.line->isOpen())
        return false;
    s.pacer.queue(ascData);
    return finishSending(s);
}

void mnuComm_Click(Session& s, int index)
{
    if (!s.line)
        return;
    if (s.line->isOpen())
        s.line->close();
    s.pacer.reset();
    checkPort(s, index);
    s.vars.CommPortNumber = static_cast<std::int16_t>(index);
    // The port opens with the settings last given, by OpenPort or the speed menu.
    std::string reason;
    if (s.line->open(index, s.line->currentSettings(), s.line->currentOutBufferSize(), &reason)) {
        s.portProblem.clear();
        s.setStatus("Com Port " + std::to_string(index) + " successfully opened.");
        return;
    }
    clearPortChecks(s);
    selectOffLine(s);
    portProblemBox(s, index, reason);
}

namespace {

void chooseBaud(Session& s, int baud)
{
    auto& v = s.view;
    v.mnuBaudrate_2400.checked = baud == 2400;
    v.mnuBaudrate_9600.checked = baud == 9600;
    s.setStatus(baud == 2400 ? "Baudrate set to 2400. Warning:SSC won't respond if set to 9600 baud."
                             : "Baudrate set to 9600. Warning:SSC won't respond if set to 2400 baud.");
    s.vars.BaudRate = static_cast<std::int16_t>(baud);
    if (!s.line)
        return;
    // The open port changes speed in place. Both rates are always valid, so a
    // refusal on an open port means the device is gone.
    if (!s.line->setSettings(lineSettings(baud)) && s.line->isOpen())
        portLost(s);
}

} // namespace

void mnuBaudrate_2400_Click(Session& s)
{
    chooseBaud(s, 2400);
}

void mnuBaudrate_9600_Click(Session& s)
{
    chooseBaud(s, 9600);
}

} // namespace kalvor
