#pragma once
// The settings text of a serial line, "<baud>,<parity>,<data bits>,<stop bits>".
#include <optional>
#include <string>

namespace kalvor {

struct LineSettings {
    int baud = 9600;
    char parity = 'N'; // N, E or O
    int dataBits = 8;  // 5..8
    int stopBits = 1;  // 1 or 2
};

// Nothing for a text a port cannot take (a rate of 0, "9600,N,9,1" ...).
std::optional<LineSettings> parseLineSettings(const std::string& text);

} // namespace kalvor
