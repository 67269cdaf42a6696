#pragma once
// The text of a .KLV file whose every step lasts 300 s and moves every servo
// across most of its range, codes 1 and 2 in turn. At 500 steps it is the
// largest sequence a file holds: its exports are some 180 MB together.
#include <string>

namespace kalvor::test {

inline std::string swingingSequenceText(int steps, const std::string& notes = "")
{
    std::string rows[11];
    for (int c = 0; c < steps; ++c) {
        const char* sep = c ? "\t" : "";
        rows[0] += sep + std::string(c + 1 < steps ? std::string(1, "12"[c % 2]) : "0");
        rows[1] += sep + std::string("30000");
        rows[2] += sep;
        for (int r = 3; r < 11; ++r)
            rows[r] += sep + std::to_string(c % 2 ? 20 + 10 * r : 230 - 10 * r);
    }
    std::string block;
    for (int r = 0; r < 11; ++r)
        block += (r ? "\r" : "") + rows[r];
    return std::to_string(steps) + ",\"" + block + "\",\"" + notes + "\"\r\n";
}

} // namespace kalvor::test
