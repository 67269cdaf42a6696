/*
 * Parses "baud,parity,data bits,stop bits" into LineSettings. Spaces are dropped and letters are
 * uppercased, so " 9600, e ,8,1" gives 9600, 'E', 8, 1.
 */
#include "link/line_settings.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace kalvor {

namespace {

std::optional<long> readInt(const std::string& s)
{
    long v = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    // The whole field must be a number, so "" or "96x0" gives nothing.
    if (ec != std::errc() || p != end || s.empty())
        return std::nullopt;
    return v;
}

} // namespace

std::optional<LineSettings> parseLineSettings(const std::string& text)
{
    // The list starts with one field and each comma adds another, so exactly three commas are
    // needed.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ',')
            parts.emplace_back();
        else if (c != ' ')
            parts.back() += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (parts.size() != 4)
        return std::nullopt;
    const auto baud = readInt(parts[0]);
    const auto data = readInt(parts[2]);
    const auto stop = readInt(parts[3]);
    // Accepted values: baud 1..4000000, data bits 5..8, stop bits 1 or 2, and parity a single N, E
    // or O.
    if (!baud || *baud <= 0 || *baud > 4000000 || !data || *data < 5 || *data > 8 || !stop ||
        (*stop != 1 && *stop != 2) || parts[1].size() != 1 || std::string("NEO").find(parts[1][0]) == std::string::npos)
        return std::nullopt;
    LineSettings out;
    out.baud = static_cast<int>(*baud);
    out.parity = parts[1][0];
    out.dataBits = static_cast<int>(*data);
    out.stopBits = static_cast<int>(*stop);
    return out;
}

} // namespace kalvor
