#pragma once
// Writing the Comm1..Comm4 choices into ports.ini. Everything else in the
// file (comments, other sections, other keys) is kept as it was.
#include <array>
#include <optional>
#include <string>

namespace kalvor {

// Devices of Comm1..Comm4; an empty entry leaves the port to its default.
using PortChoices = std::array<std::string, 4>;

// The text of a ports.ini whose [ports] section names these devices.
// Nothing when a device holds a line break, which the file cannot carry.
std::optional<std::string> portsIniWithChoices(const std::string& iniText, const PortChoices& devices);

// Rewrites <configDir>/ports.ini through a temporary file, so that a failure
// leaves the old one whole.
bool savePortChoices(const std::string& configDir, const PortChoices& devices, std::string* error = nullptr);

} // namespace kalvor
