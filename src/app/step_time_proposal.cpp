/*
 * Proposes the dT of the move that starts at the current column, chosen by its In code. Codes 1
 * and 2 take the slowest moving servo's time over a two-step move. Code 3 searches a via fraction
 * for the three-step curve whose peak speed needs the least time, and splits that time over two dT
 * cells. Each path widens the selection over the move, parses its numbers, writes into the dT row
 * and sets the status. proposeStepTimes then shrinks the selection back and recomputes the
 * cumulative times.
 */
#include "app/step_time_proposal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "app/command_result.h"
#include "app/editor_state.h"
#include "robot/servo_units.h"
#include "app/editing.h"
#include "sequence/numbers.h"
#include "sequence/step_numbers.h"
#include "sequence/rows.h"

namespace kalvor {

namespace {

// 170 position units are 60 degrees; velocities are 1/100 s per 60 degrees.
constexpr double kUnitsPer60 = kVelocityScale / 100;

int speedClass(const EditorState& s)
{
    // The class indexes velocity[v - 1], so it is kept within 1..5 whatever the view holds.
    return std::clamp(s.view.speed, 1, 5);
}

std::string movedText(int from, int to)
{
    return "Time for moving from " + formatInt(from) + " to " + formatInt(to) + " set.  ";
}

const char* const kNotANumberReason = "a value of the move is not a number";

// The numbers of the selected block. A cell that is not a number leaves
// nothing to compute with.
std::optional<StepNumbers> parseSelection(EditorState& s)
{
    StepNumbers steps;
    try {
        // The status is set here; callers only return the failure.
        parseGridBlock(s.grid.selectionBlock(), steps);
    } catch (const GridBlockError&) {
        s.setStatus("Unable to determine time.");
        return std::nullopt;
    }
    return steps;
}

CommandResult twoColumnTime(EditorState& s, int j, int code)
{
    EditorGrid& g = s.grid;
    // Widening the selection to j+1 makes the parsed columns 1 and 2 the steps j and j+1.
    g.setSelectionEndColumn(j + 1);
    const std::optional<StepNumbers> parsed = parseSelection(s);
    if (!parsed)
        return commandFailed(s, kNotANumberReason);
    const StepNumbers& P = *parsed;
    const int v = speedClass(s);
    float T = 0;
    float n = 0;
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        // A servo that does not move adds neither time nor a count to n.
        if (P(1, r) == P(2, r))
            continue;
        n = toSingle(n + 1.0);
        const double D = P(2, r) - P(1, r);
        const double V = s.robot.atRow(r).velocity[v - 1];
        const float t =
            code == 1 ? toSingle(std::fabs(D / kUnitsPer60 * V)) : toSingle(std::fabs(1.5 * D * V / kUnitsPer60));
        T = std::max(T, t);
    }
    // Half is added, plus one count per moving servo. T = 40 with n = 2 gives nearbyint(42.5) =
    // 42, since the default rounding mode rounds halves to even.
    const double dT = std::nearbyint(static_cast<double>(T) + 0.5 + n);
    if (dT > 32767.0) {
        // Only velocities far beyond the dialog's range get here: a time the
        // dT row cannot hold is no proposal.
        s.setStatus("Unable to determine time.");
        return commandFailed(s, "the time is longer than a dT can hold");
    }
    g.setCurrentRow(kDtRow);
    g.setCurrentColumn(j);
    g.setCurrentText(formatInt(static_cast<long long>(dT)));
    s.view.stepTimeText = g.currentText();
    recomputeCumulativeTimes(s);
    s.setStatus(movedText(j, j + 1));
    return commandSucceeded(s);
}

CommandResult threeColumnTimes(EditorState& s, int j)
{
    EditorGrid& g = s.grid;
    g.setSelectionEndColumn(j + 2);
    const std::optional<StepNumbers> parsed = parseSelection(s);
    if (!parsed)
        return commandFailed(s, kNotANumberReason);
    const StepNumbers& P = *parsed;
    const int v = speedClass(s);

    // A servo counts as moving when either later step differs from the first, even if it ends
    // where it began.
    bool moving[kGridRows]{};
    float n = 0;
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        moving[r] = P(1, r) != P(2, r) || P(1, r) != P(3, r);
        if (moving[r])
            n = toSingle(n + 1.0);
    }

    float best = toSingle(3e38);
    int dT1 = 0;
    // The via fraction is a single-precision counter: 100 values, the last
    // just below 1.
    for (float l = toSingle(0.01); l <= 1.0f; l = toSingle(static_cast<double>(l) + static_cast<double>(0.01f))) {
        float m = 0;
        const double L = l;
        for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
            if (!moving[r])
                continue;
            const double x0 = static_cast<float>(P(1, r));
            const double x1 = static_cast<float>(P(2, r));
            const double x2 = static_cast<float>(P(3, r));
            const double V = s.robot.atRow(r).velocity[v - 1];
            // The curve is x0 + a2·t² + a3·t³ + a4·t⁴. It is at rest at t = 0 and t = 1, ends at
            // x2, and a4 makes it pass x1 at the fraction L.
            const float a4 = toSingle((x1 - x0 + (2.0 * std::pow(L, 3) - 3.0 * std::pow(L, 2)) * (x2 - x0)) /
                                      (std::pow(L, 4) - 2.0 * std::pow(L, 3) + std::pow(L, 2)));
            // The middle position lies on the plain two-point curve here:
            // the peak formula has no answer, and this fraction tells nothing.
            if (a4 == 0)
                continue;
            const float a3 = toSingle(-2.0 * (x2 - x0 + a4));
            const float a2 = toSingle(-1.5 * a3 - 2.0 * a4);
            const double A2 = a2, A3 = a3, A4 = a4;
            // The speed has its extremes where its derivative is 0. Rounding
            // may push a double root just below 0 under the square root.
            const double disc = A3 * A3 / (4.0 * A4 * A4) - 2.0 * A2 / (3.0 * A4);
            const float q = toSingle(std::sqrt(std::max(disc, 0.0)));
            // These are the roots of the speed's derivative, 2a2 + 6a3·t + 12a4·t². A root outside
            // 0..1 is replaced by 0, where the speed is 0.
            float taus[2] = {toSingle(-(A3 / (2.0 * A4) + q) / 2.0), toSingle(-(A3 / (2.0 * A4) - q) / 2.0)};
            for (float tau : taus) {
                if (tau < 0 || tau > 1)
                    tau = 0;
                const double t = tau;
                const double speed = 2.0 * A2 * t + 3.0 * A3 * std::pow(t, 2) + 4.0 * A4 * std::pow(t, 3);
                // The largest need over the moving servos is this fraction's time.
                const float need = toSingle(std::fabs(speed) * V / kVelocityScale);
                m = std::max(m, need);
            }
        }
        // Of equal times the first fraction wins.
        if (m < best) {
            best = m;
            // The cap keeps best × 100 below the 32767 a dT holds.
            if (best > 327)
                best = 327;
            // The first dT is the via column's share, L times the total, with half added before
            // rounding.
            dT1 = static_cast<int>(std::nearbyint(L * best * 100.0 + 0.5));
        }
        // Progress climbs towards 100 during the search and is reset to 0 afterwards.
        s.view.progress = L * 100.0;
    }

    g.setCurrentRow(kDtRow);
    g.setCurrentColumn(j);
    g.setCurrentText(formatInt(dT1));
    g.setCurrentColumn(j + 1);
    // The second dT gets the rest. For example, best = 1.5, n = 3 and dT1 = 60 give
    // nearbyint(93.5) = 94.
    const double dT2 = std::nearbyint(static_cast<double>(best) * 100.0 + n + 0.5 - dT1);
    g.setCurrentText(formatInt(static_cast<long long>(dT2)));
    const auto written = readCellInt16(g.currentText());
    // An unreadable second dT, or one below 1, is forced to 1.
    if (!written || *written < 1)
        g.setCurrentText("1");
    // The current cell returns to the first dT, so the step time text shows it.
    g.setCurrentColumn(j);
    s.view.stepTimeText = g.currentText();
    s.view.progress = 0;
    s.setStatus(movedText(j, j + 2));
    return commandSucceeded(s);
}

// The move's end lies beyond the last step.
CommandResult noStepToMoveTo(EditorState& s)
{
    s.setStatus("Unable to determine time.");
    return commandFailed(s, "the move has no end step");
}

// The proposal for the interpolation code of step j.
CommandResult proposeForCode(EditorState& s, int j, std::optional<std::int16_t> code)
{
    const int cols = s.grid.columnCount();
    // A missing or unreadable In becomes -1 and falls to the default branch.
    switch (code.value_or(-1)) {
    case 0: s.setStatus("Cannot calculate dT where In is set to 0."); return commandFailed(s, "In is 0 at this step");
    case 1:
    // Code 1 or 2 needs column j+1, and code 3 needs j+2, each checked with a column to spare
    // below the count.
    case 2: return j + 2 < cols ? twoColumnTime(s, j, *code) : noStepToMoveTo(s);
    case 3: return j + 3 < cols ? threeColumnTimes(s, j) : noStepToMoveTo(s);
    default: return commandFailed(s, "the step has no interpolation code");
    }
}

} // namespace

CommandResult proposeStepTimes(EditorState& s)
{
    EditorGrid& g = s.grid;
    g.setSelectionStartRow(1);
    g.setSelectionEndRow(11);
    const int j = g.currentColumn();
    g.setSelectionStartColumn(j);
    g.setCurrentRow(kInRow);
    const CommandResult proposed = proposeForCode(s, j, readCellInt16(g.currentText()));
    // Whatever the outcome, the selection shrinks back to the start column and focus returns to
    // the grid.
    g.setSelectionEndColumn(g.selectionStartColumn());
    s.view.focus = FocusTarget::Grid;
    recomputeCumulativeTimes(s);
    return proposed ? commandSucceeded(s) : commandFailed(s, proposed.reason);
}

} // namespace kalvor
