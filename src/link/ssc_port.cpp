#include "link/ssc_port.h"

#include <algorithm>
#include <stdexcept>

#include "app/session.h"
#include "link/modes.h"

namespace kalvor {

namespace {

constexpr int kOutBufferSize = 1024;
constexpr std::size_t kPiece = kOutBufferSize - 1;
// How long the output buffer may stay put before the port counts as gone.
constexpr double kStallSeconds = 2.0;
// Repaint cadence while waiting.
constexpr double kPumpSeconds = 0.02;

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

void portProblemBox(Session& s, int n)
{
    if (s.prompter)
        s.prompter->messageBox({MsgIcon::Critical, "Com Port Problem",
                                "Error opening com port " + std::to_string(n) + " . Please try onother one.",
                                MsgButtons::Ok, MsgAnswer::Ok});
}

// Waits until the line has sent everything, letting the screen follow.
bool waitForEmptyBuffer(Session& s)
{
    Clock* clock = s.clock;
    if (!clock) {
        return s.line->drain();
    }
    double t = clock->seconds();
    double lastPump = t;
    double lastMove = t;
    int last = -1;
    for (;;) {
        const int n = s.line->bytesWaiting();
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        t = clock->seconds();
        if (last < 0 || n < last)
            lastMove = t;
        else if (t - lastMove > kStallSeconds)
            return false;
        last = n;
        if (t - lastPump >= kPumpSeconds) {
            s.pump();
            lastPump = t;
        }
        // Rest about one command's time: the wait ends within that of the
        // buffer emptying, without spinning the processor.
        clock->sleepUntil(t + std::min(30.0 / std::max<int>(s.vars.BaudRate, 1), 0.002));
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
    clearPortChecks(s);
    s.setStatus(kPortLostText);
    // With the port closed the Off Line switch sends nothing and keeps the
    // status text.
    selectOffLine(s);
}

bool sendCommand(Session& s, int servo, int position)
{
    if (!s.line || !s.line->isOpen())
        return false;
    if (s.line->write(sscCommand(servo, position)))
        return true;
    portLost(s);
    return false;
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
    const std::string settings = lineSettings(s.vars.BaudRate);
    if (!s.line->setSettings(settings))
        throw std::runtime_error("the port refuses the settings " + settings);
    const int n = s.vars.CommPortNumber;
    if (s.line->open(n, settings, kOutBufferSize)) {
        checkPort(s, n);
    } else {
        clearPortChecks(s);
        portProblemBox(s, n);
    }
}

bool outputData(Session& s, const std::string& ascData)
{
    if (!s.line || !s.line->isOpen())
        return false;
    std::string_view rest(ascData);
    while (rest.size() >= kPiece) {
        if (!s.line->write(rest.substr(0, kPiece))) {
            portLost(s);
            return false;
        }
        rest.remove_prefix(kPiece);
        if (!waitForEmptyBuffer(s)) {
            portLost(s);
            return false;
        }
    }
    if (!s.line->write(rest)) {
        portLost(s);
        return false;
    }
    return true;
}

void mnuComm_Click(Session& s, int index)
{
    if (!s.line)
        return;
    if (s.line->isOpen())
        s.line->close();
    checkPort(s, index);
    s.vars.CommPortNumber = static_cast<std::int16_t>(index);
    // The port opens with the settings last given, by OpenPort or the speed menu.
    if (s.line->open(index, s.line->currentSettings(), s.line->currentOutBufferSize())) {
        s.setStatus("Com Port " + std::to_string(index) + " successfully opened.");
        return;
    }
    clearPortChecks(s);
    selectOffLine(s);
    portProblemBox(s, index);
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
