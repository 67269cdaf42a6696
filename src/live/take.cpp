#include "live/take.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "motion/stream_generator.h"
#include "sequence/numbers.h"
#include "sequence/rows.h"
#include "sequence/step_numbers.h"

namespace kalvor {

namespace {

// A move may end a little past the take (its slot counts come in steps
// of several slots); past the end the take holds its last positions.
constexpr std::size_t kOverrun = 9;
constexpr int kLongestStep = 32767; // dT is a 16-bit cell

struct MoveCheck {
    std::size_t end = 0;
    int worst = 0;
    std::size_t worstSlot = 0;
};

int movingServos(const SlotPositions& a, const SlotPositions& b)
{
    int m = 0;
    for (std::size_t i = 0; i < 8; ++i)
        m += a[i] != b[i];
    return m;
}

// How many commands the generator gives a move: its slots less one per
// moving servo (at least one), then one closing command per moving servo.
long long moveCommands(int code, int dT, int baud, int m)
{
    float S = toSingle(dT / 100.0 * baud / 30.0);
    if (code == 1 && S == 0)
        S = 1;
    const float L = toSingle(static_cast<double>(S) - m);
    return (L < 1 ? 1 : static_cast<long long>(std::floor(L))) + m;
}

// Where the move ends: its length depends on how many servos move, which
// depends on where it ends. Nothing when no end agrees with itself.
std::optional<std::size_t> moveEnd(const Take& take, std::size_t from, int code, int dT)
{
    int m = 0;
    for (int round = 0; round < 10; ++round) {
        const long long n = moveCommands(code, dT, take.baudRate, m);
        const std::size_t end = from + static_cast<std::size_t>(n);
        if (end > take.samples.size() + kOverrun)
            return std::nullopt;
        const int now = movingServos(take.at(from), take.at(end));
        if (now == m)
            return end;
        m = now;
    }
    return std::nullopt;
}

// Whether every move of the step time ends past the take (by the shortest
// it can be, with no servo moving).
bool pastTheEnd(const Take& take, std::size_t from, int code, int dT)
{
    return from + static_cast<std::size_t>(moveCommands(code, dT, take.baudRate, 0)) > take.samples.size() + kOverrun + 1;
}

StepNumbers& scratch()
{
    thread_local auto P = std::make_unique<StepNumbers>();
    return *P;
}

void putColumn(StepNumbers& P, int k, int code, int dT, const SlotPositions& pos)
{
    P(k, kInRow) = static_cast<std::int16_t>(code);
    P(k, kDtRow) = static_cast<std::int16_t>(dT);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
        P(k, r) = pos[static_cast<std::size_t>(r - kFirstServoRow)];
}

// Runs the move through the generator and measures it against the take
// slot by slot. With stopAbove >= 0, gives up as soon as a slot strays more.
std::optional<MoveCheck> checkMove(const Take& take, std::size_t from, int code, int dT, int stopAbove)
{
    const auto end = moveEnd(take, from, code, dT);
    if (!end)
        return std::nullopt;
    StepNumbers& P = scratch();
    putColumn(P, 1, code, dT, take.at(from));
    putColumn(P, 2, 1, 0, take.at(*end));
    thread_local std::string stream;
    stream.clear();
    generateStream(P, 2, take.baudRate, stream);
    if (stream.size() != 3 * (*end - from))
        return std::nullopt; // a length the model above got wrong: never trusted

    MoveCheck out{*end, 0, 0};
    SlotPositions now = take.at(from);
    for (std::size_t i = 0; i < *end - from; ++i) {
        now[static_cast<unsigned char>(stream[3 * i + 1]) & 7] = static_cast<std::uint8_t>(stream[3 * i + 2]);
        const SlotPositions& want = take.at(from + i + 1);
        for (std::size_t s = 0; s < 8; ++s) {
            const int e = std::abs(now[s] - want[s]);
            if (e > out.worst) {
                out.worst = e;
                out.worstSlot = from + i + 1;
            }
        }
        if (stopAbove >= 0 && out.worst > stopAbove)
            return std::nullopt;
    }
    return out;
}

struct Choice {
    int code = 1;
    int dT = 0;
    std::size_t end = 0;
};

// Every move from `from` that stays within the tolerance, one per slot it
// ends at. Whether a move fits does not grow or shrink steadily with its
// step time (a short move spends a slot more on its closing commands than
// the live line did; a longer one may meet the take's curve again), so the
// step times up to kScanned are all tried; beyond, they double on past
// misses, up to three in a row, and the range between the longest fit and
// the next miss is halved down to one hundredth.
constexpr int kScanned = 64;

void movesFrom(const Take& take, std::size_t from, int tol, std::vector<Choice>& out)
{
    out.clear();
    const std::size_t N = take.samples.size();
    for (int code : {1, 2}) {
        std::optional<Choice> longest;
        auto tryTime = [&](int dT) {
            const auto c = checkMove(take, from, code, dT, tol);
            if (!c)
                return false;
            out.push_back(Choice{code, dT, c->end});
            if (!longest || c->end > longest->end)
                longest = out.back();
            return true;
        };
        bool past = false;
        for (int dT = code == 1 ? 0 : 1; dT <= kScanned && !past; ++dT) {
            past = pastTheEnd(take, from, code, dT);
            if (!past)
                tryTime(dT);
        }
        int ok = longest && longest->dT >= kScanned / 2 ? longest->dT : 0, miss = 0, misses = 0;
        for (int d = kScanned * 2; !past && d <= kLongestStep && misses < 3 && !(longest && longest->end >= N);
             d = std::min(d * 2, kLongestStep)) {
            if (pastTheEnd(take, from, code, d))
                break;
            if (tryTime(d)) {
                ok = d;
                miss = 0;
                misses = 0;
            } else {
                if (!miss)
                    miss = d;
                ++misses;
            }
            if (d == kLongestStep)
                break;
        }
        if (ok && !(longest && longest->end >= N)) {
            if (!miss)
                miss = std::min(ok * 2, kLongestStep);
            while (miss > ok + 1) {
                const int mid = ok + (miss - ok) / 2;
                (tryTime(mid) ? ok : miss) = mid;
            }
        }
    }
}

} // namespace

std::optional<std::size_t> moveFits(const Take& take, std::size_t from, int code, int dT, int tolerance)
{
    const auto c = checkMove(take, from, code, dT, tolerance);
    return c ? std::optional<std::size_t>(c->end) : std::nullopt;
}

TakeReduction reduceTake(const Take& take, const ReduceOptions& options)
{
    TakeReduction out;
    out.maxSteps = options.maxSteps;
    const std::size_t N = take.samples.size();
    // A search by the number of moves: the slots reachable in k moves,
    // of which only the kBeam furthest are followed further. Going only
    // for the furthest can lead into a stretch where nothing but tiny moves
    // fit, when ending a move a little earlier would not.
    constexpr std::size_t kBeam = 4;
    struct Node {
        std::size_t end;
        std::size_t parent;
        Choice move;
    };
    std::vector<Node> nodes{{0, 0, {}}};
    std::vector<std::size_t> layer{0};
    std::vector<Choice> moves;
    std::vector<Node> next;
    std::size_t done = SIZE_MAX;
    while (done == SIZE_MAX) {
        for (std::size_t i : layer)
            if (nodes[i].end >= N && (done == SIZE_MAX || nodes[i].end < nodes[done].end))
                done = i;
        if (done != SIZE_MAX)
            break;
        next.clear();
        for (std::size_t i : layer) {
            movesFrom(take, nodes[i].end, options.tolerance, moves);
            for (const Choice& c : moves)
                next.push_back({c.end, i, c});
        }
        if (next.empty()) {
            // Nothing holds the tolerance from any of them: from the
            // furthest, of the short moves the one that strays least.
            const std::size_t i = layer.front();
            const std::size_t j = nodes[i].end;
            int least = 1 << 30;
            std::optional<Choice> pick;
            for (int code : {1, 2})
                for (int dT = code == 1 ? 0 : 1; dT <= 8; ++dT)
                    if (const auto c = checkMove(take, j, code, dT, -1); c && c->worst < least) {
                        least = c->worst;
                        pick = Choice{code, dT, c->end};
                    }
            next.push_back({pick ? pick->end : j + 1, i, pick.value_or(Choice{1, 0, j + 1})});
        }
        // The furthest first; of moves to the same slot, the first found
        // (the lower code, the shorter time).
        std::stable_sort(next.begin(), next.end(), [](const Node& a, const Node& b) { return a.end > b.end; });
        layer.clear();
        for (std::size_t k = 0; k < next.size() && layer.size() < kBeam; ++k) {
            if (k > 0 && next[k].end == next[k - 1].end)
                continue;
            nodes.push_back(next[k]);
            layer.push_back(nodes.size() - 1);
        }
    }
    std::vector<std::size_t> path;
    for (std::size_t i = done; i != 0; i = nodes[i].parent)
        path.push_back(i);
    out.steps.push_back({1, 0, take.start});
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        out.steps.back().code = nodes[*it].move.code;
        out.steps.back().dT = nodes[*it].move.dT;
        out.steps.push_back({1, 0, take.at(nodes[*it].end)});
    }

    // The whole stream once more, as it will be played.
    const auto played = playedSlots(out.steps, take.baudRate);
    const std::size_t n = std::max(N, played.size());
    for (std::size_t i = 1; i <= n; ++i) {
        const SlotPositions& got = played.empty() ? take.start : played[std::min(i, played.size()) - 1];
        const SlotPositions& want = take.at(i);
        for (std::size_t s = 0; s < 8; ++s) {
            const int e = std::abs(got[s] - want[s]);
            if (e > out.worstError) {
                out.worstError = e;
                out.worstSlot = static_cast<long long>(i);
            }
        }
    }
    out.withinTolerance = out.worstError <= options.tolerance;
    return out;
}

std::vector<SlotPositions> playedSlots(const std::vector<TakeStep>& steps, int baudRate)
{
    std::vector<SlotPositions> out;
    if (steps.size() < 2)
        return out;
    // Moves carry nothing from one to the next, so more columns than a
    // grid holds are generated a grid's width at a time.
    auto P = std::make_unique<StepNumbers>();
    SlotPositions now = steps.front().positions;
    std::string stream;
    for (std::size_t first = 0; first + 1 < steps.size(); first += StepNumbers::kColumns - 1) {
        const std::size_t count = std::min<std::size_t>(StepNumbers::kColumns, steps.size() - first);
        for (std::size_t k = 0; k < count; ++k)
            putColumn(*P, static_cast<int>(k + 1), steps[first + k].code, steps[first + k].dT,
                      steps[first + k].positions);
        stream.clear();
        generateStream(*P, static_cast<int>(count), baudRate, stream);
        for (std::size_t i = 0; i + 2 < stream.size(); i += 3) {
            now[static_cast<unsigned char>(stream[i + 1]) & 7] = static_cast<std::uint8_t>(stream[i + 2]);
            out.push_back(now);
        }
    }
    return out;
}

} // namespace kalvor
