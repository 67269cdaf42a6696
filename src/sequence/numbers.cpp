#include "sequence/numbers.h"

#include <algorithm>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace kalvor {

double roundHalfEven(double x)
{
    // nearbyint follows the current rounding mode, which is to-nearest-even
    // unless someone changed it; say so explicitly to be safe.
    const int saved = std::fegetround();
    if (saved != FE_TONEAREST)
        std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(x);
    if (saved != FE_TONEAREST)
        std::fesetround(saved);
    return r;
}

std::optional<double> readCellNumber(std::string_view text)
{
    // "0" + text must be digits with at most one point.
    bool seenPoint = false;
    bool nonZeroBeforePoint = false;
    for (char c : text) {
        if (c == '.') {
            if (seenPoint)
                return std::nullopt;
            seenPoint = true;
        } else if (c < '0' || c > '9') {
            return std::nullopt;
        } else if (c != '0' && !seenPoint) {
            nonZeroBeforePoint = true;
        }
    }
    std::string s = "0";
    s.append(text);
    // from_chars always takes "." as the point: the process locale, which a
    // GUI toolkit sets from the user's environment, must not change a number.
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range)
        return nonZeroBeforePoint ? std::numeric_limits<double>::infinity() : 0.0;
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

bool readPlainCellInt16(std::string_view text, std::optional<std::int16_t>& result)
{
    // A whole part below 10^5 and at most nine decimals lie at least 1e-9
    // from any half, far beyond the half unit of a double there (1e-11): the
    // double the full reading makes is on the same side of the half as the
    // text, and exactly on it only when the text is. So the digits decide.
    constexpr int kWholeDigits = 5;
    constexpr std::size_t kFractionDigits = 9;
    std::uint32_t whole = 0;
    int significant = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (whole == 0 && text[i] == '0')
            continue; // a leading zero
        if (++significant > kWholeDigits)
            return false;
        whole = whole * 10 + static_cast<std::uint32_t>(text[i] - '0');
    }
    bool up = false;
    if (i < text.size()) {
        if (text[i] != '.' || text.size() - i - 1 > kFractionDigits)
            return false;
        int firstDecimal = 0;
        bool restNonZero = false;
        for (std::size_t d = i + 1; d < text.size(); ++d) {
            const char c = text[d];
            if (c < '0' || c > '9')
                return false;
            if (d == i + 1)
                firstDecimal = c - '0';
            else
                restNonZero = restNonZero || c != '0';
        }
        // Halves to the even neighbour.
        up = firstDecimal > 5 || (firstDecimal == 5 && (restNonZero || (whole & 1) != 0));
    }
    const std::uint32_t rounded = whole + (up ? 1 : 0);
    result = rounded <= 32767 ? std::optional<std::int16_t>(static_cast<std::int16_t>(rounded)) : std::nullopt;
    return true;
}

std::optional<std::int16_t> readCellInt16(std::string_view text)
{
    // Grid blocks are read cell by cell; nearly all cells are plain digits.
    std::optional<std::int16_t> plain;
    if (readPlainCellInt16(text, plain))
        return plain;
    return readCellInt16Fully(text);
}

std::optional<std::int16_t> readCellInt16Fully(std::string_view text)
{
    const auto v = readCellNumber(text);
    if (!v)
        return std::nullopt;
    const double r = roundHalfEven(*v);
    if (r < -32768.0 || r > 32767.0)
        return std::nullopt;
    return static_cast<std::int16_t>(r);
}

double cellNumberOr0(std::string_view text)
{
    return readCellNumber(text).value_or(0.0);
}

std::int16_t saturateInt16(double value)
{
    return static_cast<std::int16_t>(std::clamp(roundHalfEven(value), -32768.0, 32767.0));
}

std::int16_t cellIntOr0(std::string_view text)
{
    return saturateInt16(cellNumberOr0(text));
}

std::string formatInt(long long value)
{
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    return std::string(buf, end);
}

std::string formatSingle(float value)
{
    if (std::isnan(value) || value == 0.0f)
        return "0";
    // Plain digits only: the reading side takes no exponent and no sign, so an
    // infinity is written as the largest finite single.
    if (std::isinf(value))
        value = std::copysign(std::numeric_limits<float>::max(), value);

    // Seven significant digits of the exact binary value, rounded once, as
    // d.dddddde[+-]XX; the exponent places the point. Counting digits with a
    // float log10 instead loses one just below each power of ten.
    char sci[32];
    const auto sciEnd =
        std::to_chars(sci, sci + sizeof sci, std::fabs(static_cast<double>(value)), std::chars_format::scientific, 6)
            .ptr;
    const std::string_view text(sci, static_cast<std::size_t>(sciEnd - sci));
    const std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.')
            digits += c;
    int exponent = 0;
    const std::string_view exp = text.substr(e + 1);
    std::from_chars(exp.data() + (exp.front() == '+' ? 1 : 0), exp.data() + exp.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    const int beforePoint = exponent + 1;
    std::string out = value < 0 ? "-" : "";
    if (beforePoint <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-beforePoint), '0');
        out += digits;
    } else if (static_cast<std::size_t>(beforePoint) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(beforePoint) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(beforePoint));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(beforePoint));
    }
    return out;
}

} // namespace kalvor
