/*
 * Merges a show into a firmware's Intel HEX text so both go into flash together. addShowToHex
 * first checks that the show fits between kFlashShowAddress and kFlashShowEnd. It then reads the
 * firmware's records one by one, checks layout and checksum with hexByte, and accepts only data
 * and end records. Last, record writes the show as 16-byte data records from the show address,
 * followed by a new end record.
 */
#include "board/flash_image.h"

#include <cstdio>
#include <algorithm>
#include <sstream>

namespace kalvor::board {

namespace {

int hexByte(const std::string& line, std::size_t at)
{
    // Reads two hex digits at position at, in either case. It returns -1 when the line is too
    // short or a character is not hex, and the caller treats that as a malformed record.
    if (at + 2 > line.size())
        return -1;
    int v = 0;
    for (std::size_t i = at; i < at + 2; ++i) {
        const char c = line[i];
        v <<= 4;
        if (c >= '0' && c <= '9')
            v |= c - '0';
        else if (c >= 'A' && c <= 'F')
            v |= c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v |= c - 'a' + 10;
        else
            return -1;
    }
    return v;
}

std::string record(unsigned address, unsigned type, const std::uint8_t* data, std::size_t size)
{
    char buf[80];
    // The checksum covers the count, both address bytes, the type and the data, and the record
    // ends with its two's complement. An end record with no data sums to 1 and gets FF, which
    // gives ":00000001FF".
    unsigned sum = static_cast<unsigned>(size) + (address >> 8) + (address & 0xFF) + type;
    int n = std::snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<unsigned>(size), address & 0xFFFF, type);
    std::string s(buf, static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < size; ++i) {
        n = std::snprintf(buf, sizeof buf, "%02X", data[i]);
        s.append(buf, static_cast<std::size_t>(n));
        sum += data[i];
    }
    n = std::snprintf(buf, sizeof buf, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    s.append(buf, static_cast<std::size_t>(n));
    return s;
}

} // namespace

bool addShowToHex(const std::string& firmwareHex, const ShowImage& show, std::string& out, std::string* error)
{
    auto refuse = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (kFlashShowAddress + show.bytes.size() > kFlashShowEnd)
        return refuse("the show has " + std::to_string(show.steps) + " steps; the flash keeps at most " +
                      std::to_string(kFlashStepCapacity));
    std::istringstream in(firmwareHex);
    std::string line, body;
    bool ended = false;
    unsigned highest = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const int size = hexByte(line, 1), hi = hexByte(line, 3), lo = hexByte(line, 5), type = hexByte(line, 7);
        // A record is ':' plus count, two address bytes, type and checksum, 11 characters, plus
        // two characters per data byte.
        if (line[0] != ':' || size < 0 || hi < 0 || lo < 0 || type < 0 ||
            line.size() != 11 + 2 * static_cast<std::size_t>(size))
            return refuse("the firmware is not an Intel HEX file");
        unsigned sum = 0;
        // The sum of every byte, checksum included, must be 0 mod 256.
        for (std::size_t i = 1; i + 1 < line.size(); i += 2)
            sum += static_cast<unsigned>(hexByte(line, i));
        if (sum % 256 != 0)
            return refuse("the firmware HEX has a record with a wrong checksum");
        // Reading stops at the first end record, so any lines after it are dropped. The end record
        // itself is not copied, since a new one is added after the show.
        if (type == 1) {
            ended = true;
            break;
        }
        if (type != 0)
            return refuse("the firmware HEX uses record type " + std::to_string(type) + ", which is not expected");
        // highest is one past the last data byte. Sixteen bytes at 0x1FF0 end exactly at 0x2000,
        // which is still accepted.
        highest = std::max(highest, static_cast<unsigned>(hi << 8 | lo) + static_cast<unsigned>(size));
        body += line + "\n";
    }
    if (!ended)
        return refuse("the firmware HEX has no end record");
    if (highest > kFlashShowAddress)
        return refuse("the firmware reaches past 0x2000, where the show goes");
    for (std::size_t at = 0; at < show.bytes.size(); at += 16) {
        const std::size_t n = std::min<std::size_t>(16, show.bytes.size() - at);
        body += record(kFlashShowAddress + static_cast<unsigned>(at), 0, show.bytes.data() + at, n);
    }
    body += ":00000001FF\n";
    out = std::move(body);
    return true;
}

} // namespace kalvor::board
