#pragma once
// The serial port as the program drives it: opening with the configured
// settings, the port and speed menus, and paced sending of long streams.
// Every byte that leaves the program goes through sendCommand or outputData.
#include <string>

namespace kalvor {

struct Session;

// "<baud>,N,8,1"
std::string lineSettings(int baudRate);

// The three bytes 255, servo, position; a position outside 0..255 is held
// at the nearer end.
std::string sscCommand(int servo, int position);

// Applies BaudRate and CommPortNumber and opens the port. Throws
// std::runtime_error when the line refuses the settings.
void OpenPort(Session& s);
// Sends a byte string in pieces of 1023 bytes, waiting for the line to empty
// after each full piece. Returns false when the port failed on the way (or
// was not open).
bool outputData(Session& s, const std::string& ascData);

void mnuComm_Click(Session& s, int index);
void mnuBaudrate_2400_Click(Session& s);
void mnuBaudrate_9600_Click(Session& s);

// One SSC command to the port, at once. On a failed write the port is given
// up (portLost) and false comes back; the caller stops sending.
bool sendCommand(Session& s, int servo, int position);
// The port stopped taking bytes: close it, say so, and fall back to Off Line
// without homing. The sequence is not touched.
void portLost(Session& s);

inline constexpr const char* kPortLostText = "Com port lost. Offline operation enabled.";

} // namespace kalvor
