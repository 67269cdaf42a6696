#pragma once
// The serial port as the program drives it: opening with the configured
// settings, the port and speed menus, and paced sending of long streams.
// Every byte that leaves the program goes through sendServoCommand or sendBytes.
#include <string>

#include "app/command_result.h"
#include "link/line_pacer.h"

namespace kalvor {

struct EditorState;

// "<baud>,N,8,1"
std::string lineSettings(int baudRate);

// The three bytes 255, servo, position; a position outside 0..255 is held
// at the nearer end.
std::string encodeSscCommand(int servo, int position);

// Applies baudRate and commPort and opens the port; a failure to open says
// why (the device and the system's reason) on the status line, in a message
// box and in the result. Throws std::runtime_error when the line refuses the
// settings: they come from a configuration that cannot be used at all.
CommandResult openConfiguredPort(EditorState& s);
// Sends a byte string at the line's pace, never more than the pacer's lead
// ahead of what the line can have carried; returns once the last byte is
// handed over. False when the port failed on the way (it is given up), was
// not open, or a stop was asked for (the rest is dropped at a command
// boundary).
bool sendBytes(EditorState& s, const std::string& ascData);
// As sendBytes, for a stream whose pieces are generated as the line takes them.
bool sendStreamPieces(EditorState& s, LinePacer::Source source);
// Waits until the line can have carried everything handed to it. False as
// for sendBytes.
bool waitForLine(EditorState& s);

// Options > Comm n: opens port index with the settings last given; on
// failure Off Line is selected and the result says why.
CommandResult choosePort(EditorState& s, int index);
// Options > Baudrate: 2400 or 9600 for the next opening, and at once on an
// open port.
void chooseBaudRate(EditorState& s, int baud);

// One SSC command to the port, returning once it is handed over. On a failed
// write the port is given up (handleLostPort) and false comes back; the caller
// stops sending.
bool sendServoCommand(EditorState& s, int servo, int position);
// One command queued behind what is already on its way, without waiting:
// for senders that keep their own time (moves). They call keepPace while they
// run and finishSending at their end.
bool queueCommand(EditorState& s, int servo, int position);
bool keepPace(EditorState& s);
bool finishSending(EditorState& s);
// The port stopped taking bytes: close it, say so, and fall back to Off Line
// without homing. The sequence is not touched.
void handleLostPort(EditorState& s);

inline constexpr const char* kPortLostText = "Com port lost. Offline operation enabled.";

} // namespace kalvor
