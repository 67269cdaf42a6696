// Writes what the firmware's show test compares the board with: the show of
// a sequence file as board-send stores it, and the ideal curves of the
// trajectory model at every 2.5 ms of the show (each servo's pulse slot).
// Usage: show_reference SEQ.KLV OUT_PREFIX -> OUT_PREFIX.show, OUT_PREFIX.ideal
#include <cstdio>
#include <fstream>
#include <iostream>

#include "app/editor_state.h"
#include "app/editor_trajectory.h"
#include "app/sequence_files.h"
#include "board/show_image.h"
#include "motion/stream_generator.h"
#include "motion/trajectory_curve.h"
#include "sequence/step_numbers.h"

using namespace kalvor;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: show_reference SEQ.KLV OUT_PREFIX\n";
        return 2;
    }
    EditorState s;
    if (!openSequenceFile(s, argv[1])) {
        std::cerr << "cannot open " << argv[1] << "\n";
        return 1;
    }
    const int steps = s.lastDataCol();
    const int baud = s.robot.baudRate;
    StepNumbers P;
    parseGridBlock(wholeSequenceBlock(s), P);
    board::ShowImage show;
    std::string why;
    if (!board::buildShow(P, steps, s.robot, {}, show, &why)) {
        std::cerr << why << "\n";
        return 1;
    }
    std::ofstream(std::string(argv[2]) + ".show", std::ios::binary)
        .write(reinterpret_cast<const char*>(show.bytes.data()), static_cast<std::streamsize>(show.bytes.size()));

    // Each move begins when the step times before it have passed.
    struct Span {
        long long start, end; // in 2.5 ms units
        int column;
        MoveCurve curve;
    };
    std::vector<Span> spans;
    const StreamPlan plan(P, steps, baud);
    long long at = 0;
    for (std::size_t m = 0; m < plan.moves(); ++m) {
        const int k = plan.startColumn(m);
        const MoveCurve c = moveCurve(P, k, steps, baud);
        const long long units = 4LL * (P(k, 2) + (c.code == 3 ? P(k + 1, 2) : 0));
        spans.push_back({at, at + units, k, c});
        at += units;
    }
    std::ofstream ideal(std::string(argv[2]) + ".ideal");
    ideal << at << "\n";
    char line[256];
    for (long long unit = 0; unit <= at; ++unit) {
        double x[8];
        for (int servo = 0; servo < 8; ++servo)
            x[servo] = P(steps, 4 + servo);
        for (const Span& sp : spans) {
            if (unit < sp.start || unit >= sp.end)
                continue;
            for (int servo = 0; servo < 8; ++servo)
                x[servo] = P(sp.column, 4 + servo);
            const double slot = static_cast<double>(unit - sp.start) * 0.0025 * baud / 30.0;
            for (int j = 0; j < sp.curve.moving; ++j)
                x[sp.curve.servo[j]] = idealPosition(sp.curve, j, slot, baud);
        }
        int n = std::snprintf(line, sizeof line, "%lld", unit);
        for (double v : x)
            n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " %.4f", v);
        ideal << line << "\n";
    }
    return 0;
}
