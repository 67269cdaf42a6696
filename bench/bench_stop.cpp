// Stop latency: how long after a stop during Play all Sequence the last
// command reaches a controller on a pseudo-terminal read at the line's pace.
// Twenty stops at each rate, at different moments of the stream; prints the
// median and the worst.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "support/stop_latency.h"

int main()
{
    constexpr int kStops = 20;
    for (const int baud : {9600, 2400}) {
        std::vector<double> ms;
        for (int i = 0; i < kStops; ++i) {
            // Spread over a step, so the stop falls at every phase of a command.
            const auto m = kalvor::test::measureStopLatency(baud, 0.2 + 0.0137 * i, 2);
            if (!m) {
                std::fprintf(stderr, "no pseudo-terminal\n");
                return 1;
            }
            if (m->bytes != 3 * m->commands)
                std::fprintf(stderr, "part of a command reached the board\n");
            ms.push_back(m->latency * 1e3);
        }
        std::sort(ms.begin(), ms.end());
        const double median = (ms[kStops / 2 - 1] + ms[kStops / 2]) / 2;
        std::printf("stop latency at %d baud over %d stops: median %.1f ms, worst %.1f ms, best %.1f ms\n", baud,
                    kStops, median, ms.back(), ms.front());
    }
    return 0;
}
