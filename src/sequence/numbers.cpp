#include "sequence/numbers.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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
    for (char c : text) {
        if (c == '.') {
            if (seenPoint)
                return std::nullopt;
            seenPoint = true;
        } else if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    std::string s = "0";
    s.append(text);
    return std::strtod(s.c_str(), nullptr);
}

std::optional<std::int16_t> readCellInt16(std::string_view text)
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
    return std::to_string(value);
}

std::string formatSingle(float value)
{
    if (value == 0.0f || !std::isfinite(value))
        return std::isfinite(value) ? "0" : (std::isnan(value) ? "0" : (value > 0 ? "3.402823E+38" : "-3.402823E+38"));
    char buf[64];
    const float mag = std::fabs(value);
    if (mag >= 1e7f || mag < 1e-4f) {
        // Too large or too small for plain digits: keep seven significant
        // digits in exponent form rather than invent digits.
        std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(value));
        return buf;
    }
    // Seven significant digits in plain notation.
    const int intDigits = mag >= 1.0f ? static_cast<int>(std::floor(std::log10(mag))) + 1 : 0;
    int decimals = 7 - intDigits;
    if (mag < 1.0f) {
        // Leading zeros after the point are not significant.
        const int lead = -static_cast<int>(std::floor(std::log10(mag))) - 1;
        decimals = 7 + lead;
    }
    if (decimals < 0)
        decimals = 0;
    std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(value));
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    if (s == "-0")
        s = "0";
    return s;
}

} // namespace kalvor
