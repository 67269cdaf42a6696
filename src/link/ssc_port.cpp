#include "link/ssc_port.h"

#include "app/session.h"

namespace kalvor {

std::string lineSettings(int baudRate)
{
    return std::to_string(baudRate) + ",N,8,1";
}

void OpenPort(Session& s)
{
    if (!s.line)
        return;
    s.line->close();
    s.line->open(s.vars.CommPortNumber, lineSettings(s.vars.BaudRate), 1024);
}

bool outputData(Session& s, const std::string& ascData)
{
    if (!s.line)
        return false;
    std::size_t pos = 0;
    while (ascData.size() - pos >= 1023) {
        if (!s.line->write(std::string_view(ascData).substr(pos, 1023)))
            return false;
        pos += 1023;
        while (s.line->bytesWaiting() != 0) {
        }
    }
    return s.line->write(std::string_view(ascData).substr(pos));
}

void mnuComm_Click(Session&, int) {}
void mnuBaudrate_2400_Click(Session&) {}
void mnuBaudrate_9600_Click(Session&) {}

} // namespace kalvor
