#pragma once
// The serial port as the program drives it: opening with the configured
// settings, the port and speed menus, and paced sending of long streams.
#include <string>

namespace kalvor {

struct Session;

// "<baud>,N,8,1"
std::string lineSettings(int baudRate);

// Applies BaudRate and CommPortNumber and opens the port.
void OpenPort(Session& s);
// Sends a byte string in pieces of 1023 bytes, waiting for the line to empty
// after each full piece. Returns false when the port failed on the way.
bool outputData(Session& s, const std::string& ascData);

void mnuComm_Click(Session& s, int index);
void mnuBaudrate_2400_Click(Session& s);
void mnuBaudrate_9600_Click(Session& s);

} // namespace kalvor
