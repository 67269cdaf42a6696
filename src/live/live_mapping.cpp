/*
 * Converts between a control's raw reading and a servo position, and between a LiveMapping and its
 * one-line-per-servo settings text. controlFraction scales a reading to 0..1 over
 * rawMinimum..rawMaximum, applies the dead zone and invert, and wantedPosition spreads that
 * fraction over the mapping's range held inside the servo's limits. mappingText writes every
 * servo's fields as key=value items, and mappingFromText reads them back over a base mapping.
 * kindName and kindFromName are inverses and give the kind its text name in both directions.
 */
#include "live/live_mapping.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace kalvor {

namespace {

const char* kindName(ControlSource::Kind k)
{
    switch (k) {
    case ControlSource::Kind::Axis: return "axis";
    case ControlSource::Kind::Button: return "button";
    case ControlSource::Kind::MidiControl: return "cc";
    case ControlSource::Kind::MidiNote: return "note";
    case ControlSource::Kind::None: break;
    }
    return "none";
}

// Finds the kind whose kindName matches; an unknown name gives nothing, and mappingFromText then
// drops the whole line.
std::optional<ControlSource::Kind> kindFromName(std::string_view s)
{
    using K = ControlSource::Kind;
    for (K k : {K::None, K::Axis, K::Button, K::MidiControl, K::MidiNote})
        if (s == kindName(k))
            return k;
    return std::nullopt;
}

std::optional<int> readInt(std::string_view s)
{
    int v = 0;
    // The whole text must be a number: "12x" or a value too big for an int gives nothing.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

} // namespace

int rawMinimum(ControlSource::Kind kind)
{
    return kind == ControlSource::Kind::Axis ? -32768 : 0;
}

int rawMaximum(ControlSource::Kind kind)
{
    switch (kind) {
    case ControlSource::Kind::Axis: return 32767;
    case ControlSource::Kind::MidiControl:
    case ControlSource::Kind::MidiNote: return 127;
    // A button and None both read 0..1.
    default: return 1;
    }
}

double controlFraction(const ServoMapping& m, int raw)
{
    const int lo = rawMinimum(m.source.kind), hi = rawMaximum(m.source.kind);
    // An axis at rest reading 0 gives (0 + 32768) / 65535, a little over 0.5.
    double u = (std::clamp(raw, lo, hi) - lo) / static_cast<double>(hi - lo);
    // A note is on or off whatever its velocity: it acts as a button.
    if (m.source.kind == ControlSource::Kind::MidiNote)
        u = raw > 0 ? 1.0 : 0.0;
    // The dead zone keeps a stick's rest, which never reads exactly the
    // middle, from nudging the servo; the travel beyond it is stretched so
    // that the ends still reach the ends of the range.
    const double d = std::clamp(m.deadZone, 0, 50) / 100.0;
    if (d > 0) {
        const double off = u - 0.5;
        const double beyond = std::max(0.0, std::abs(off) - d);
        // With dead 10 (d = 0.1), u = 0.9 gives off 0.4, beyond 0.3 and 0.5 + 0.3 / 0.4 * 0.5 =
        // 0.875, while u = 1.0 still gives 1.0. At d = 0.5 every reading is the middle.
        u = d >= 0.5 ? 0.5 : 0.5 + std::copysign(beyond / (0.5 - d) * 0.5, off);
    }
    return m.invert ? 1.0 - u : u;
}

double wantedPosition(const ServoMapping& m, int raw, const ServoSettings& limits)
{
    // Limits may be stored in either order. With limits 200 and 20, lower 0 and upper 255 become
    // 20 and 200, and fraction 0.5 gives 110. A lower above upper stays so and runs the servo
    // backwards.
    const double lowLimit = std::min(limits.lower, limits.upper);
    const double highLimit = std::max(limits.lower, limits.upper);
    const double lower = std::clamp<double>(m.lower, lowLimit, highLimit);
    const double upper = std::clamp<double>(m.upper, lowLimit, highLimit);
    return lower + (upper - lower) * controlFraction(m, raw);
}

LiveMapping defaultMapping(const Robot& robot)
{
    LiveMapping out;
    for (int i = 0; i < 8; ++i) {
        // The source stays None, so the servo follows no control until one is set.
        out.servos[static_cast<std::size_t>(i)].lower = std::min(robot.servo(i).lower, robot.servo(i).upper);
        out.servos[static_cast<std::size_t>(i)].upper = std::max(robot.servo(i).lower, robot.servo(i).upper);
    }
    return out;
}

std::string mappingText(const LiveMapping& mapping)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < 8; ++i) {
        const ServoMapping& m = mapping.servos[i];
        // Servos are written from 1, matching what mappingFromText accepts.
        out << "servo=" << i + 1 << " kind=" << kindName(m.source.kind) << " device=" << m.source.device
            << " channel=" << m.source.channel << " number=" << m.source.number << " lower=" << m.lower
            << " upper=" << m.upper << " invert=" << (m.invert ? 1 : 0) << " dead=" << m.deadZone
            << " smooth=" << m.smoothingMs << '\n';
    }
    return out.str();
}

LiveMapping mappingFromText(std::string_view text, const LiveMapping& base)
{
    LiveMapping out = base;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        // When the last line has no newline, pos passes the end and the loop stops.
        pos = eol + 1;

        // Each line starts from ServoMapping's defaults, not from base, so a key missing from a
        // line takes the default.
        ServoMapping m;
        int servo = 0;
        bool ok = true;
        std::size_t at = 0;
        while (at < line.size() && ok) {
            std::size_t end = line.find(' ', at);
            if (end == std::string_view::npos)
                end = line.size();
            const std::string_view item = line.substr(at, end - at);
            at = end + 1;
            const std::size_t eq = item.find('=');
            // Items without '=' and values that are not whole numbers are passed over; numbers out
            // of range are clamped.
            if (eq == std::string_view::npos)
                continue;
            const std::string_view key = item.substr(0, eq), value = item.substr(eq + 1);
            if (key == "kind") {
                const auto k = kindFromName(value);
                ok = k.has_value();
                if (ok)
                    m.source.kind = *k;
                continue;
            }
            const auto v = readInt(value);
            if (!v)
                continue;
            if (key == "servo")
                servo = *v;
            else if (key == "device")
                m.source.device = std::max(0, *v);
            else if (key == "channel")
                m.source.channel = std::clamp(*v, 0, 15);
            else if (key == "number")
                m.source.number = std::max(0, *v);
            else if (key == "lower")
                m.lower = std::clamp(*v, 0, 255);
            else if (key == "upper")
                m.upper = std::clamp(*v, 0, 255);
            else if (key == "invert")
                m.invert = *v != 0;
            else if (key == "dead")
                m.deadZone = std::clamp(*v, 0, 50);
            else if (key == "smooth")
                m.smoothingMs = std::clamp(*v, 0, 10000);
        }
        // A line naming no servo 1..8 is ignored; when two lines name the same servo, the later
        // one wins.
        if (ok && servo >= 1 && servo <= 8)
            out.servos[static_cast<std::size_t>(servo - 1)] = m;
    }
    return out;
}

std::string sourceLabel(const ControlSource& s)
{
    switch (s.kind) {
    case ControlSource::Kind::Axis:
        // Controllers are shown from 1 and MIDI channels from 1; numbers are shown as stored.
        return "Axis " + std::to_string(s.number) + " (controller " + std::to_string(s.device + 1) + ")";
    case ControlSource::Kind::Button:
        return "Button " + std::to_string(s.number) + " (controller " + std::to_string(s.device + 1) + ")";
    case ControlSource::Kind::MidiControl:
        return "MIDI CC " + std::to_string(s.number) + " ch " + std::to_string(s.channel + 1);
    case ControlSource::Kind::MidiNote:
        return "MIDI note " + std::to_string(s.number) + " ch " + std::to_string(s.channel + 1);
    case ControlSource::Kind::None: break;
    }
    return "-";
}

} // namespace kalvor
