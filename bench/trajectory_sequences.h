#pragma once
// Sequences for the trajectory benchmarks, laid straight into a session's grid.
#include <string>

#include "app/editor_state.h"

namespace kalvor::bench {

// n steps of dT hundredths, every servo moving in every step to a position of
// its own (no two moves alike, so nothing is shared between them).
inline void fillSequence(EditorState& s, int n, int dT, const std::string& codes = "2")
{
    EditorGrid& g = s.grid;
    g.setColumnCount(n + 2);
    for (int k = 1; k <= n; ++k) {
        g.setCell(0, k, std::to_string(k));
        const char code = k == n ? '0' : codes[static_cast<std::size_t>(k - 1) % codes.size()];
        g.setCell(1, k, std::string(1, code));
        g.setCell(2, k, k == n ? "" : std::to_string(dT));
        for (int r = 4; r <= 11; ++r)
            g.setCell(r, k, std::to_string(20 + (k * 37 + r * 53 + (k * k) % 29) % 216));
    }
}

} // namespace kalvor::bench
