/*
 * Learns which control the user means: the first button or note pressed, or the first axis that
 * moves a quarter of its range from its first reading.
 */
#include "live/live_input.h"

#include <cstdlib>

namespace kalvor {

std::optional<ControlSource> ControlLearner::feed(const std::vector<LiveEvent>& events)
{
    using K = ControlSource::Kind;
    for (const LiveEvent& e : events) {
        // Once learnt, later events are ignored and every later call returns that same source.
        if (learnt_)
            break;
        if (e.source.kind == K::Button || e.source.kind == K::MidiNote) {
            if (e.value > 0)
                learnt_ = e.source;
            continue;
        }
        Seen* s = nullptr;
        for (Seen& x : seen_)
            if (x.source == e.source)
                s = &x;
        if (!s) {
            seen_.push_back({e.source, e.value});
            continue;
        }
        const int range = rawMaximum(e.source.kind) - rawMinimum(e.source.kind);
        if (std::abs(e.value - s->first) * 4 >= range)
            learnt_ = e.source;
    }
    return learnt_;
}

} // namespace kalvor
