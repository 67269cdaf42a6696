#include "app/warning_lines.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <tuple>

namespace kalvor {

namespace {

// The numbers a warning's text gives, in order ("reaches 301", "limits 10..240").
std::vector<double> figuresIn(const std::string& text)
{
    std::vector<double> out;
    const char* p = text.c_str();
    while (*p) {
        const bool sign = *p == '-' && p[1] >= '0' && p[1] <= '9' && (p == text.c_str() || p[-1] == ' ');
        if ((*p >= '0' && *p <= '9') || sign) {
            // Not strtod: the texts use '.' whatever the user's locale says.
            double value = 0;
            const char* end = std::from_chars(p, text.c_str() + text.size(), value).ptr;
            out.push_back(value);
            p = end;
            // "10..240": the second point ends the first number, not a fraction.
            while (*p == '.')
                ++p;
        } else {
            ++p;
        }
    }
    return out;
}

struct Parsed {
    std::string what; // the text after "Step N, <servo>: "
    double figure = 0; // the first number: the reached position, the lag, the seconds needed
    bool under = false; // below 0 or below the lower limit
};

Parsed parse(const TrajectoryWarning& w, const std::array<std::string, 8>& names)
{
    Parsed p;
    const std::string prefix = "Step " + std::to_string(w.step) + ", " + names[static_cast<std::size_t>(w.servo)] + ": ";
    p.what = w.text.compare(0, prefix.size(), prefix) == 0 ? w.text.substr(prefix.size()) : w.text;
    const std::vector<double> f = figuresIn(p.what);
    if (!f.empty())
        p.figure = f.front();
    using Kind = TrajectoryWarning::Kind;
    if (w.kind == Kind::Clamped)
        p.under = p.figure < 0;
    else if (w.kind == Kind::OutsideLimits && f.size() >= 3)
        p.under = p.figure < f[1];
    return p;
}

} // namespace

std::vector<WarningLine> groupWarnings(const std::vector<TrajectoryWarning>& warnings,
                                       const std::array<std::string, 8>& names)
{
    std::vector<Parsed> parsed;
    parsed.reserve(warnings.size());
    for (const auto& w : warnings)
        parsed.push_back(parse(w, names));

    // Each group's members, keyed by step, kind and direction, in the order
    // their first members come.
    std::map<std::tuple<int, int, bool>, std::size_t> groupOf;
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < warnings.size(); ++i) {
        const auto key = std::make_tuple(warnings[i].step, static_cast<int>(warnings[i].kind), parsed[i].under);
        auto [it, added] = groupOf.try_emplace(key, groups.size());
        if (added)
            groups.emplace_back();
        groups[it->second].push_back(i);
    }

    std::vector<WarningLine> lines;
    lines.reserve(groups.size());
    for (std::vector<std::size_t>& g : groups) {
        // The worst first: the largest figure, or the lowest below a bound.
        const bool under = parsed[g.front()].under;
        std::stable_sort(g.begin(), g.end(), [&](std::size_t a, std::size_t b) {
            return under ? parsed[a].figure < parsed[b].figure : parsed[a].figure > parsed[b].figure;
        });
        std::vector<int> servos;
        for (std::size_t i : g)
            servos.push_back(warnings[i].servo);
        std::sort(servos.begin(), servos.end());
        servos.erase(std::unique(servos.begin(), servos.end()), servos.end());
        std::string text = "Step " + std::to_string(warnings[g.front()].step) + ", ";
        for (std::size_t k = 0; k < servos.size(); ++k)
            text += (k ? ", " : "") + names[static_cast<std::size_t>(servos[k])];
        text += ": " + parsed[g.front()].what;
        lines.push_back({std::move(text), std::move(g)});
    }
    return lines;
}

} // namespace kalvor
