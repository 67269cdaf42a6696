#include "link/live.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/session.h"
#include "link/motion_stop.h"
#include "link/ssc_port.h"
#include "sequence/numbers.h"

namespace kalvor {

namespace {

// The window looks at its input (a Stop) at every pump and repaints at its
// own pace, so pumping often keeps a stop within the line's small lead.
constexpr double kPumpSeconds = 0.005;
// MoveNow wakes this long before a position is due and polls the rest, which
// keeps the commands on time without spinning through the whole move.
constexpr double kSpinSeconds = 0.0003;
// Rest cap while commands wait for the line (about one command at 9600 baud).
constexpr double kPaceSeconds = 0.003;
// Rest cap when a stop can be asked for from outside.
constexpr double kStopCheckSeconds = 0.005;

// A move this long is not made without being asked for: a configuration can
// hold velocities that make one move last hours.
bool longMoveAgreed(Session& s, double T)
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

Grid& grid(Session& s)
{
    return s.Grid1;
}

// The bars work on the grid's current column; the fixed label column is
// never a data column.
int barColumn(Session& s)
{
    Grid& g = grid(s);
    if (g.Col() < 1)
        g.setCol(1);
    return g.Col();
}

void writeBarValue(Session& s, int k, int value)
{
    Grid& g = grid(s);
    barColumn(s);
    g.setRow(k + kFirstServoRow);
    g.setText(formatInt(value));
}

} // namespace

int clampToLimits(const Session& s, int row, int value)
{
    const int lower = s.vars.LimitTable[1][row];
    const int upper = s.vars.LimitTable[2][row];
    if (value < lower)
        return lower;
    if (value > upper)
        return upper;
    return value;
}

void currentColAtualize(Session& s, int destinatioN)
{
    if (!s.onLine())
        return;
    const int last = grid(s).Cols() - 1;
    if (destinatioN < 1 || destinatioN > last)
        return;
    // The servos may stand at a column that is gone since (a shorter file was
    // opened); take them from the nearest one that exists.
    auto& sc = s.vars.ServoColumn;
    sc = static_cast<std::int16_t>(std::clamp<int>(sc, 1, last));
    // A stop left the servos short of their column: a click on it brings
    // them there.
    if (sc == destinatioN && s.servosBetweenSteps)
        MoveNow(s, sc, sc);
    while (sc != destinatioN) {
        const int from = sc;
        const int next = from < destinatioN ? from + 1 : from - 1;
        if (!MoveNow(s, from, next))
            break; // the port failed, the move was refused or a stop came
    }
    // Stopped: the servos stand on the way from ServoColumn, which the move
    // left.
    if (s.interrupted() && s.onLine())
        reportStop(s, sc);
}

bool MoveNow(Session& s, int startCol, int finalCol)
{
    if (!s.onLine() && !s.vars.HomingInProgress)
        return false;
    // A stop ends the whole command: no move of it starts afterwards.
    if (s.interrupted())
        return false;
    Grid& g = grid(s);
    const int lastCol = g.Cols() - 1;
    if (finalCol < 1 || finalCol > lastCol)
        return false;
    startCol = std::clamp(startCol, 1, lastCol);

    g.select(1, finalCol, 11, finalCol);
    float T = 0;
    std::vector<MovingServo> moving;
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        const int sv = movesStartFrom(s, r, startCol);
        const int fv = cellIntOr0(g.cell(r, finalCol));
        s.parseBuffer(1, r) = static_cast<std::int16_t>(sv);
        s.parseBuffer(2, r) = static_cast<std::int16_t>(fv);
        if (sv == fv)
            continue;
        const double v = s.vars.VelocityTable[4][r];
        T = std::max(T, toSingle(std::fabs(1.5 * (fv - sv) * v / 17000.0)));
        moving.push_back({r, static_cast<double>(sv), 0, 0, byteOf(sv)});
    }
    g.setCol(finalCol);
    g.setRow(kLastServoRow);
    if (T > kLongMoveSeconds && !longMoveAgreed(s, T))
        return false;

    if (T != 0 && s.clock) {
        const double t2 = static_cast<double>(T) * T;
        for (auto& m : moving) {
            const double d = s.parseBuffer(2, m.row) - m.a0;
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
            if (e - lastPump >= kPumpSeconds && (next - e > 0.002 || e - lastPump >= 2 * kPumpSeconds)) {
                s.pump();
                lastPump = e = clock.seconds() - t0;
            }
            next = std::min(next, lastPump + kPumpSeconds);
            // Commands waiting for the line, or a stop that may come, need
            // a look more often than the positions change.
            if (!s.pacer.idle())
                next = std::min(next, e + kPaceSeconds);
            if (s.interrupt)
                next = std::min(next, e + kStopCheckSeconds);
            if (next - e > kSpinSeconds)
                clock.sleepUntil(t0 + next - kSpinSeconds);
        }
    }

    for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
        if (!queueCommand(s, r - kFirstServoRow, s.parseBuffer(2, r)))
            return false;
    if (!finishSending(s)) {
        if (s.interrupted())
            s.servosBetweenSteps = true;
        return false;
    }
    s.servosBetweenSteps = false;
    s.vars.ServoColumn = static_cast<std::int16_t>(finalCol);
    s.setStatus("");
    return true;
}

void GoHome(Session& s)
{
    Grid& g = grid(s);
    const int spare = s.spareCol();
    // Home lands in a data column, never in the labels or the spare column.
    const int j = std::clamp(g.Col(), 1, std::max(1, s.lastDataCol()));
    g.setCol(j);

    g.select(kFirstServoRow, j, kLastServoRow, j);
    const std::string servoRows = g.Clip();
    g.select(kFirstServoRow, spare, kLastServoRow, spare);
    g.setClip(servoRows);
    g.setCol(spare);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        const int intermediary = s.vars.HomeTable[1][r];
        if (intermediary > 0) {
            g.setRow(r);
            g.setText(formatInt(clampToLimits(s, r, intermediary)));
        }
    }
    if (!MoveNow(s, j, spare) && s.line && s.line->isOpen() && (s.onLine() || s.vars.HomingInProgress)) {
        // Refused or stopped: the servos stay where they are.
        for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
            g.setCell(r, spare, "");
        g.setCol(j);
        if (s.interrupted())
            reportStop(s, j);
        return;
    }

    g.setCol(j);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        g.setRow(r);
        g.setText(formatInt(clampToLimits(s, r, s.vars.HomeTable[2][r])));
    }
    const bool stopped = !MoveNow(s, spare, j) && s.interrupted();

    for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
        g.setCell(r, spare, "");
    g.setCol(j);
    if (stopped) {
        // The servos never reached home: the column keeps its own values.
        g.select(kFirstServoRow, j, kLastServoRow, j);
        g.setClip(servoRows);
        reportStop(s, j);
    }
}

void cmdHome_Click(Session& s)
{
    GoHome(s);
    s.view.focus = FocusTarget::Grid;
}

void picDrag_GotFocus(Session& s, int k, bool givenByUser)
{
    if (k < 0 || k > 7)
        return;
    grid(s).setRow(k + kFirstServoRow);
    for (int i = 0; i < 8; ++i)
        s.view.barColour[static_cast<std::size_t>(i)] = i == k ? BarColour::LightGreen : BarColour::White;
    if (givenByUser)
        s.setStatus(kBarFocusText);
}

void picDrag_LostFocus(Session& s, int k)
{
    if (k < 0 || k > 7)
        return;
    s.view.barColour[static_cast<std::size_t>(k)] = BarColour::White;
}

void picDrag_MouseDown(Session& s, int k, int button, double xTwips)
{
    if (k < 0 || k > 7)
        return;
    Grid& g = grid(s);
    barColumn(s);
    g.setRow(k + kFirstServoRow);
    const int v = cellIntOr0(g.Text());
    double scale = 0;
    if (button == 1)
        scale = 255;
    else if (button == 2)
        scale = 100;
    else
        return;
    s.vars.DragOffset[static_cast<std::size_t>(k)] =
        saturateInt16(xTwips * scale / 2100 - v);
}

void picDrag_MouseMove(Session& s, int k, int buttons, double xTwips)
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
    int b = saturateInt16(xTwips * a / 2100 - s.vars.DragOffset[static_cast<std::size_t>(k)]);
    auto& colour = s.view.barColour[static_cast<std::size_t>(k)];
    if (b < s.vars.LimitTable[1][row]) {
        b = s.vars.LimitTable[1][row];
        colour = BarColour::LightRed;
    } else if (b > s.vars.LimitTable[2][row]) {
        b = s.vars.LimitTable[2][row];
        colour = BarColour::LightRed;
    } else {
        colour = BarColour::LightGreen;
    }
    if (s.onLine())
        sendCommand(s, k, b);
    writeBarValue(s, k, b);
}

void picDrag_KeyDown(Session& s, int k, int keyCode)
{
    if (k < 0 || k > 7 || (keyCode != 37 && keyCode != 39))
        return;
    Grid& g = grid(s);
    const int row = k + kFirstServoRow;
    barColumn(s);
    g.setRow(row);
    int v = cellIntOr0(g.Text());
    auto& offset = s.vars.DragOffset[static_cast<std::size_t>(k)];
    if (keyCode == 39) {
        if (v >= s.vars.LimitTable[2][row])
            return;
        offset = saturateInt16(offset - 1.0);
        ++v;
    } else {
        if (v <= s.vars.LimitTable[1][row])
            return;
        offset = saturateInt16(offset + 1.0);
        --v;
    }
    if (s.onLine())
        sendCommand(s, k, v);
    writeBarValue(s, k, v);
}

} // namespace kalvor
