#include "app/live_moves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "app/editor_state.h"
#include "app/motion_stop.h"
#include "app/port_commands.h"
#include "robot/servo_units.h"
#include "sequence/numbers.h"

namespace kalvor {

namespace {

// moveServosBetweenColumns wakes this long before a position is due and polls the rest, which
// keeps the commands on time without spinning through the whole move.
constexpr double kSpinSeconds = 0.0001;
// Rest cap while commands wait for the line (about one command at 9600 baud).
constexpr double kPaceSeconds = 0.003;
// Rest cap when a stop can be asked for from outside.
constexpr double kStopCheckSeconds = 0.005;

// A move this long is not made without being asked for: a configuration can
// hold velocities that make one move last hours.
bool longMoveAgreed(EditorState& s, double T)
{
    const std::string seconds = formatInt(static_cast<int>(std::min(T, 2e9)));
    MsgAnswer answer = MsgAnswer::Cancel;
    if (s.prompter)
        answer = s.prompter->messageBox({MsgIcon::Question, "Long move",
                                         "This move would take " + seconds +
                                             " s (more than 60 s) at the servos' Fast velocities.\n"
                                             "Move the servos anyway?",
                                         MsgButtons::OkCancel, MsgAnswer::Cancel});
    if (answer == MsgAnswer::Ok)
        return true;
    s.setStatus("Move not made: it would take " + seconds + " s (more than 60 s); check the Fast velocities.");
    return false;
}

int byteOf(double p)
{
    return static_cast<int>(std::clamp(roundHalfEven(p), 0.0, 255.0));
}

struct MovingServo {
    int row;
    double a0;
    float a2;
    float a3;
    int last; // last position sent, as it went out on the wire

    int at(double e) const { return byteOf(a0 + a2 * e * e + a3 * e * e * e); }

    // When, from e on, the sent position next changes (T if not before).
    double nextChange(double e, double T) const
    {
        if (at(e) != last)
            return e;
        if (at(T) == last)
            return T;
        double lo = e, hi = T;
        for (int i = 0; i < 48 && hi - lo > 1e-7; ++i) {
            const double mid = 0.5 * (lo + hi);
            (at(mid) != last ? hi : lo) = mid;
        }
        return hi;
    }
};

EditorGrid& grid(EditorState& s)
{
    return s.grid;
}

// The bars work on the grid's current column; the fixed label column is
// never a data column.
int barColumn(EditorState& s)
{
    EditorGrid& g = grid(s);
    if (g.currentColumn() < 1)
        g.setCurrentColumn(1);
    return g.currentColumn();
}

void writeBarValue(EditorState& s, int k, int value)
{
    EditorGrid& g = grid(s);
    barColumn(s);
    g.setCurrentRow(k + kFirstServoRow);
    g.setCurrentText(formatInt(value));
}

} // namespace

int clampToLimits(const EditorState& s, int row, int value)
{
    const int lower = s.robot.atRow(row).lower;
    const int upper = s.robot.atRow(row).upper;
    if (value < lower)
        return lower;
    if (value > upper)
        return upper;
    return value;
}

void moveServosToColumn(EditorState& s, int targetColumn)
{
    if (!s.onLine())
        return;
    const int last = grid(s).columnCount() - 1;
    if (targetColumn < 1 || targetColumn > last)
        return;
    // The servos may stand at a column that is gone since (a shorter file was
    // opened); take them from the nearest one that exists.
    auto& sc = s.vars.servosAtColumn;
    sc = static_cast<std::int16_t>(std::clamp<int>(sc, 1, last));
    // A stop left the servos short of their column: a click on it brings
    // them there.
    if (sc == targetColumn && s.servosBetweenSteps)
        moveServosBetweenColumns(s, sc, sc);
    while (sc != targetColumn) {
        const int from = sc;
        const int next = from < targetColumn ? from + 1 : from - 1;
        if (!moveServosBetweenColumns(s, from, next)) {
            // A refused long move leaves the servos where they stand, and
            // the selection shows that column, not the one asked for.
            if (s.onLine() && !s.interrupted()) {
                grid(s).select(1, sc, 11, sc);
                grid(s).setCurrentColumn(sc);
            }
            break; // the port failed, the move was refused or a stop came
        }
    }
    // Stopped: the servos stand on the way from servosAtColumn, which the move
    // left.
    if (s.interrupted() && s.onLine())
        reportStop(s, sc);
}

bool moveServosBetweenColumns(EditorState& s, int startCol, int finalCol)
{
    if (!s.onLine() && !s.vars.homingInProgress)
        return false;
    // A stop ends the whole command: no move of it starts afterwards.
    if (s.interrupted())
        return false;
    EditorGrid& g = grid(s);
    const int lastCol = g.columnCount() - 1;
    if (finalCol < 1 || finalCol > lastCol)
        return false;
    startCol = std::clamp(startCol, 1, lastCol);

    g.select(1, finalCol, 11, finalCol);
    float T = 0;
    std::vector<MovingServo> moving;
    // Where each servo row ends up, as the 16-bit cell value.
    std::array<std::int16_t, kGridRows> target{};
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        const int sv = movesStartFrom(s, r, startCol);
        const int fv = cellIntOr0(g.cell(r, finalCol));
        target[static_cast<std::size_t>(r)] = static_cast<std::int16_t>(fv);
        if (sv == fv)
            continue;
        const double v = s.robot.atRow(r).velocity[3];
        T = std::max(T, toSingle(std::fabs(1.5 * (fv - sv) * v / kVelocityScale)));
        moving.push_back({r, static_cast<double>(sv), 0, 0, byteOf(sv)});
    }
    g.setCurrentColumn(finalCol);
    g.setCurrentRow(kLastServoRow);
    if (T > kLongMoveSeconds && !longMoveAgreed(s, T))
        return false;

    if (T != 0 && s.clock) {
        const double t2 = static_cast<double>(T) * T;
        for (auto& m : moving) {
            const double d = target[static_cast<std::size_t>(m.row)] - m.a0;
            m.a2 = toSingle(3 * d / t2);
            m.a3 = toSingle(-2 * d / (t2 * T));
        }
        Clock& clock = *s.clock;
        const double t0 = clock.seconds();
        double lastPump = 0;
        for (;;) {
            if (s.interrupted()) {
                s.pacer.dropQueued();
                s.servosBetweenSteps = true;
                return false;
            }
            if (!keepPace(s))
                return false;
            double e = clock.seconds() - t0;
            if (e >= T)
                break;
            for (auto& m : moving) {
                e = clock.seconds() - t0;
                if (e >= T)
                    break;
                const int p = m.at(e);
                if (p != m.last) {
                    if (!queueCommand(s, m.row - kFirstServoRow, p))
                        return false;
                    m.last = p;
                }
            }
            e = clock.seconds() - t0;
            if (e >= T)
                break;
            double next = T;
            for (const auto& m : moving)
                next = std::min(next, m.nextChange(e, T));
            // Repaint in a gap between commands, or when it is long overdue.
            if (e - lastPump >= kInputCheckSeconds && (next - e > 0.002 || e - lastPump >= 2 * kInputCheckSeconds)) {
                s.pump();
                lastPump = e = clock.seconds() - t0;
            }
            next = std::min(next, lastPump + kInputCheckSeconds);
            // Commands waiting for the line, or a stop that may come, need
            // a look more often than the positions change.
            if (!s.pacer.idle())
                next = std::min(next, e + kPaceSeconds);
            if (s.interrupt)
                next = std::min(next, e + kStopCheckSeconds);
            if (next - e > kSpinSeconds)
                s.restUntil(t0 + next - kSpinSeconds);
        }
    }

    for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
        if (!queueCommand(s, r - kFirstServoRow, target[static_cast<std::size_t>(r)]))
            return false;
    if (!finishSending(s)) {
        if (s.interrupted())
            s.servosBetweenSteps = true;
        return false;
    }
    s.servosBetweenSteps = false;
    s.vars.servosAtColumn = static_cast<std::int16_t>(finalCol);
    s.setStatus("");
    return true;
}

void homeServos(EditorState& s)
{
    EditorGrid& g = grid(s);
    const int spare = s.spareCol();
    // Home lands in a data column, never in the labels or the spare column.
    const int j = std::clamp(g.currentColumn(), 1, std::max(1, s.lastDataCol()));
    g.setCurrentColumn(j);

    g.select(kFirstServoRow, j, kLastServoRow, j);
    const std::string servoRows = g.selectionBlock();
    g.select(kFirstServoRow, spare, kLastServoRow, spare);
    g.setSelectionBlock(servoRows);
    g.setCurrentColumn(spare);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        const int intermediary = s.robot.atRow(r).via;
        if (intermediary > 0) {
            g.setCurrentRow(r);
            g.setCurrentText(formatInt(clampToLimits(s, r, intermediary)));
        }
    }
    if (!moveServosBetweenColumns(s, j, spare) && s.line && s.line->isOpen() &&
        (s.onLine() || s.vars.homingInProgress)) {
        // Refused or stopped: the servos stay where they are.
        for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
            g.setCell(r, spare, "");
        g.setCurrentColumn(j);
        if (s.interrupted())
            reportStop(s, j);
        return;
    }

    g.setCurrentColumn(j);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        g.setCurrentRow(r);
        g.setCurrentText(formatInt(clampToLimits(s, r, s.robot.atRow(r).home)));
    }
    const bool stopped = !moveServosBetweenColumns(s, spare, j) && s.interrupted();

    for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
        g.setCell(r, spare, "");
    g.setCurrentColumn(j);
    if (stopped) {
        // The servos never reached home: the column keeps its own values.
        g.select(kFirstServoRow, j, kLastServoRow, j);
        g.setSelectionBlock(servoRows);
        reportStop(s, j);
    }
}

void homeServosAndFocusGrid(EditorState& s)
{
    homeServos(s);
    s.view.focus = FocusTarget::Grid;
}

void barFocused(EditorState& s, int k, bool givenByUser)
{
    if (k < 0 || k > 7)
        return;
    grid(s).setCurrentRow(k + kFirstServoRow);
    for (int i = 0; i < 8; ++i)
        s.view.barColour[static_cast<std::size_t>(i)] = i == k ? BarColour::LightGreen : BarColour::White;
    if (givenByUser)
        s.setStatus(kBarFocusText);
}

void barUnfocused(EditorState& s, int k)
{
    if (k < 0 || k > 7)
        return;
    s.view.barColour[static_cast<std::size_t>(k)] = BarColour::White;
}

void barPressed(EditorState& s, int k, int button, double xTwips)
{
    if (k < 0 || k > 7)
        return;
    EditorGrid& g = grid(s);
    barColumn(s);
    g.setCurrentRow(k + kFirstServoRow);
    const int v = cellIntOr0(g.currentText());
    double scale = 0;
    if (button == 1)
        scale = 255;
    else if (button == 2)
        scale = 100;
    else
        return;
    s.vars.barDragOffset[static_cast<std::size_t>(k)] = saturateInt16(xTwips * scale / 2100 - v);
}

void barDragged(EditorState& s, int k, int buttons, double xTwips)
{
    if (k < 0 || k > 7)
        return;
    double a = 0;
    if (buttons == 1)
        a = 255;
    else if (buttons == 2)
        a = 100;
    else
        return;
    const int row = k + kFirstServoRow;
    int b = saturateInt16(xTwips * a / 2100 - s.vars.barDragOffset[static_cast<std::size_t>(k)]);
    auto& colour = s.view.barColour[static_cast<std::size_t>(k)];
    if (b < s.robot.atRow(row).lower) {
        b = s.robot.atRow(row).lower;
        colour = BarColour::LightRed;
    } else if (b > s.robot.atRow(row).upper) {
        b = s.robot.atRow(row).upper;
        colour = BarColour::LightRed;
    } else {
        colour = BarColour::LightGreen;
    }
    if (s.onLine())
        sendServoCommand(s, k, b);
    writeBarValue(s, k, b);
}

void barArrowKey(EditorState& s, int k, int keyCode)
{
    if (k < 0 || k > 7 || (keyCode != 37 && keyCode != 39))
        return;
    EditorGrid& g = grid(s);
    const int row = k + kFirstServoRow;
    barColumn(s);
    g.setCurrentRow(row);
    int v = cellIntOr0(g.currentText());
    auto& offset = s.vars.barDragOffset[static_cast<std::size_t>(k)];
    if (keyCode == 39) {
        if (v >= s.robot.atRow(row).upper)
            return;
        offset = saturateInt16(offset - 1.0);
        ++v;
    } else {
        if (v <= s.robot.atRow(row).lower)
            return;
        offset = saturateInt16(offset + 1.0);
        --v;
    }
    if (s.onLine())
        sendServoCommand(s, k, v);
    writeBarValue(s, k, v);
}

} // namespace kalvor
