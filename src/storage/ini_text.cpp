/*
 * Small text helpers for key=value parsing: trimming blanks and lowering ASCII case.
 */
#include "storage/ini_text.h"

#include <cctype>

namespace kalvor {

namespace {
constexpr const char* kBlanks = " \t\r\n";
} // namespace

std::string trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(kBlanks);
    if (b == std::string::npos)
        return {};
    // An empty or all-blank string gives "", and "  a b\r\n" gives "a b".
    return s.substr(b, s.find_last_not_of(kBlanks) - b + 1);
}

std::string lowered(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace kalvor
