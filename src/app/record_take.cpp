/*
 * Puts a recorded take into the sequence grid. finishRecordTake reduces the take to steps that fit
 * the room left at the given tolerance. When they do not fit, it can offer the smallest wider
 * tolerance that toleranceThatFits finds. insertTakeSteps then writes the steps either over a
 * selection of several whole steps or after the current column, as takePlace decides. Both
 * functions read takePlace from the same grid and selection, so nothing may change those between
 * the two calls.
 */
#include "app/record_take.h"

#include <algorithm>
#include <array>

#include "app/editing.h"
#include "app/editor_state.h"
#include "sequence/numbers.h"
#include "sequence/rows.h"

namespace kalvor {

namespace {

using Column = std::array<std::string, kGridRows>; // rows 1..11 used

// The In row holds the step's code, the dT row holds its dT, and each servo row holds its position
// in slot order.
Column columnOf(const TakeStep& step)
{
    Column c;
    c[kInRow] = formatInt(step.code);
    c[kDtRow] = formatInt(step.dT);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
        c[static_cast<std::size_t>(r)] = formatInt(step.positions[static_cast<std::size_t>(r - kFirstServoRow)]);
    return c;
}

// Only the servo rows are compared; In and dT play no part.
bool standsAt(const Column& c, const SlotPositions& p)
{
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
        if (cellIntOr0(c[static_cast<std::size_t>(r)]) != p[static_cast<std::size_t>(r - kFirstServoRow)])
            return false;
    return true;
}

Column columnAt(const EditorState& s, int k)
{
    Column c;
    for (int r = kInRow; r <= kLastServoRow; ++r)
        c[static_cast<std::size_t>(r)] = s.grid.cell(r, k);
    return c;
}

constexpr int kLargestTolerance = 64;

} // namespace

std::string countInStatus(int secondsLeft)
{
    return "Recording in " + formatInt(secondsLeft) + "...";
}

TakePlace takePlace(const EditorState& s)
{
    const EditorGrid& g = s.grid;
    // This is the last step column. Column 0 holds step numbers, and one blank column follows the
    // last step, as insertTakeSteps lays them out.
    const int last = g.columnCount() - 2;
    const int r1 = std::min(g.selectionStartRow(), g.selectionEndRow());
    const int r2 = std::max(g.selectionStartRow(), g.selectionEndRow());
    const int c1 = std::max(1, std::min(g.selectionStartColumn(), g.selectionEndColumn()));
    const int c2 = std::min(last, std::max(g.selectionStartColumn(), g.selectionEndColumn()));
    // A single step is selected by most commands as a matter of course: only
    // a selection of several whole steps is meant to be replaced.
    if (r1 <= kInRow && r2 >= kLastServoRow && c2 > c1)
        return {c1, c2 - c1 + 1, false};
    // Otherwise the take goes after the current column, held within 1..last. Current column 5
    // gives {6, 0, true], while a selection of columns 3..6 over all rows gives {3, 4, false}
    // above.
    const int k = std::clamp(g.currentColumn(), 1, std::max(1, last));
    return {k + 1, 0, true};
}

int roomForTake(const EditorState& s, const TakePlace& place)
{
    // This counts the steps left once the replaced ones are gone and subtracts them from
    // kMaxSteps.
    return kMaxSteps - (s.lastDataCol() - place.replaced);
}

CommandResult insertTakeSteps(EditorState& s, const std::vector<TakeStep>& steps)
{
    EditorGrid& g = s.grid;
    if (steps.empty())
        return commandFailed(s, "the take is empty");
    const int last = g.columnCount() - 2;
    std::vector<Column> cols(static_cast<std::size_t>(last));
    for (int k = 1; k <= last; ++k)
        for (int r = kInRow; r <= kLastServoRow; ++r)
            cols[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(r)] = g.cell(r, k);

    const TakePlace place = takePlace(s);
    std::vector<Column> take;
    for (const TakeStep& st : steps)
        take.push_back(columnOf(st));
    // The move that used to leave the place now leaves the take's end.
    const std::size_t before = static_cast<std::size_t>(place.first - 2); // the current column, 0-based
    const std::size_t lastReplaced = static_cast<std::size_t>(place.first - 1 + place.replaced - 1);
    // For an insertion the hand-over is the current column; for a replacement it is the last
    // replaced column.
    const Column& handOver = place.afterCurrent ? cols[before] : cols[lastReplaced];
    take.back()[kInRow] = handOver[kInRow];
    take.back()[kDtRow] = handOver[kDtRow];
    // handOver refers to cols[before], so it has to be copied onto the take's end before the lines
    // below overwrite it. When the take starts where the current column stands, its first step
    // folds into that column, which takes over the move out of it. A one-step take is kept whole.
    if (place.afterCurrent && take.size() > 1 && standsAt(cols[before], steps.front().positions)) {
        cols[before][kInRow] = take.front()[kInRow];
        cols[before][kDtRow] = take.front()[kDtRow];
        take.erase(take.begin());
    }
    const int newLast = last - place.replaced + static_cast<int>(take.size());
    // For example, with 10 steps, replacing columns 3..6 with a 2-step take gives a newLast of 8.
    if (newLast > kMaxSteps) {
        s.setStatus("The take needs " + formatInt(static_cast<long long>(take.size())) +
                    " steps; the sequence has room for " + formatInt(roomForTake(s, place)) + ".");
        return commandFailed(s, "the sequence has no room for the take");
    }
    const auto at = cols.begin() + (place.first - 1);
    cols.erase(at, at + place.replaced);
    cols.insert(cols.begin() + (place.first - 1), take.begin(), take.end());

    // The count adds the header column and the blank column after the last step, and that blank
    // column is cleared below in every row.
    g.setColumnCount(newLast + 2);
    for (int k = 1; k <= newLast; ++k) {
        g.setCell(0, k, formatInt(k));
        for (int r = kInRow; r <= kLastServoRow; ++r)
            g.setCell(r, k, cols[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(r)]);
    }
    for (int r = 0; r < g.rowCount(); ++r)
        g.setCell(r, newLast + 1, "");
    const int first = place.first, end = place.first + static_cast<int>(take.size()) - 1;
    g.selectSteps(first, end);
    g.setCurrentColumn(first);
    // The servos stand where the take ended.
    s.vars.servosAtColumn = static_cast<std::int16_t>(end);
    recomputeCumulativeTimes(s);
    repairInterpolationRow(s);
    g.setCurrentRow(kInRow);
    s.setStatus("Take recorded: steps " + formatInt(first) + " to " + formatInt(end) + " inserted.");
    return commandSucceeded(s);
}

std::optional<int> toleranceThatFits(const Take& take, int from, int room)
{
    auto holds = [&](int t) {
        const TakeReduction r = reduceTake(take, {t, room});
        return r.fits() && r.withinTolerance;
    };
    // Doubling, then halving back: the step count falls as the tolerance
    // grows, nearly always.
    int ok = 0, miss = std::max(0, from);
    // Doubling starts from twice the failed tolerance, at least 1. With from = 5 it tries 10, 20
    // and 40; if 40 holds, ok is 40 and miss is 20.
    for (int t = std::max(1, from * 2); t <= kLargestTolerance; t *= 2) {
        if (holds(t)) {
            ok = t;
            break;
        }
        miss = t;
    }
    // If no doubled value held, 64 itself is tried unless it has already failed. A from of 40
    // skips the loop and lands here.
    if (!ok) {
        if (miss < kLargestTolerance && holds(kLargestTolerance))
            ok = kLargestTolerance;
        else
            return std::nullopt;
    }
    // This bisects between the last failure and the first success. The result is the smallest
    // tolerance that holds only if holding never turns back to failing above it.
    while (ok - miss > 1) {
        const int mid = miss + (ok - miss) / 2;
        (holds(mid) ? ok : miss) = mid;
    }
    return ok;
}

CommandResult finishRecordTake(EditorState& s, const Take& take, const RecordTakeOptions& options)
{
    const TakePlace place = takePlace(s);
    const int room = roomForTake(s, place);
    // A take that continues the current column needs no column of its own
    // for its start.
    const int saved = place.afterCurrent && standsAt(columnAt(s, place.first - 1), take.start) ? 1 : 0;
    TakeReduction red = reduceTake(take, {options.tolerance, room + saved});
    if (!red.fits() || !red.withinTolerance) {
        const std::string why = !red.fits() ? "The take needs " +
                formatInt(static_cast<long long>(red.steps.size()) - saved) + " steps at a tolerance of " +
                formatInt(options.tolerance) + "; the sequence has room for " + formatInt(room) + "."
                                            : "The take's steps stray up to " + formatInt(red.worstError) +
                " units from it, more than the tolerance of " + formatInt(options.tolerance) + ".";
        const auto wider = toleranceThatFits(take, options.tolerance, room + saved);
        // Without a wider tolerance, or without a prompter to ask, the take is dropped and the
        // reason goes on the status line.
        if (!wider || !s.prompter) {
            s.setStatus(why + " Take not kept.");
            return commandFailed(s, "the take does not fit");
        }
        MessageBoxRequest ask;
        ask.icon = MsgIcon::Question;
        ask.title = kRecordTakeCaption;
        ask.text = why + " Keep it with a tolerance of " + formatInt(*wider) + " units?";
        ask.buttons = MsgButtons::OkCancel;
        if (s.prompter->messageBox(ask) != MsgAnswer::Ok) {
            s.setStatus("Take not kept.");
            return commandFailed(s, "cancelled");
        }
        // The take is reduced again at the accepted tolerance; insertTakeSteps still checks the
        // room and may refuse.
        red = reduceTake(take, {*wider, room + saved});
    }
    return insertTakeSteps(s, red.steps);
}

} // namespace kalvor
