#pragma once
// Takes as the live line records them: each slot the fair sharing sends one
// servo towards where its control wants it, and the eight positions after
// the slot are kept.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <random>

#include "live/fair_slots.h"
#include "live/take.h"

namespace kalvor::test {

// wanted(servo, slot) for slots 1..slots; none leaves the servo alone.
using WantedAt = std::function<std::optional<double>(int servo, std::size_t slot)>;

// The take starts where the controls stand (the line has had the count-in
// to bring the servos there); servos without a control at `start`.
inline Take recordThroughLine(const WantedAt& wanted, std::size_t slots, int baud, SlotPositions start)
{
    for (int s = 0; s < 8; ++s)
        if (const auto w = wanted(s, 0))
            start[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(std::clamp(std::nearbyint(*w), 0.0, 255.0));
    Robot robot;
    for (auto& s : robot.servos) {
        s.lower = 0;
        s.upper = 255;
    }
    FairSlots line(robot);
    std::array<int, 8> sent{};
    for (std::size_t i = 0; i < 8; ++i)
        sent[i] = start[i];
    line.setSent(sent);
    Take take;
    take.baudRate = baud;
    take.start = start;
    SlotPositions now = start;
    for (std::size_t n = 1; n <= slots; ++n) {
        std::array<std::optional<double>, 8> w;
        for (int s = 0; s < 8; ++s)
            w[static_cast<std::size_t>(s)] = wanted(s, n);
        if (const auto c = line.next(w))
            now[static_cast<std::size_t>(c->servo)] = static_cast<std::uint8_t>(c->position);
        take.samples.push_back(now);
    }
    return take;
}

inline SlotPositions allAt(int p)
{
    SlotPositions s;
    s.fill(static_cast<std::uint8_t>(p));
    return s;
}

// Eight sines of different periods and phases over the whole range.
inline WantedAt sines(int baud, double amplitude = 100)
{
    return [baud, amplitude](int s, std::size_t n) -> std::optional<double> {
        const double t = static_cast<double>(n) * 30.0 / baud;
        return 127 + amplitude * std::sin(2 * M_PI * t / (1.5 + 0.4 * s) + s);
    };
}

} // namespace kalvor::test
