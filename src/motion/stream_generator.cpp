/*
 * Plans a stream move by move from the parsed columns, then writes each move's commands. The
 * StreamPlan constructor walks the block columns and plans each move with planMove and shapeMove.
 * It records the move's start column and byte offset, so every move's place in the output is known
 * before any byte is written. A move that fails to plan is kept in fault_ and ends the walk.
 * generateMoves writes moves in order, picking the sparse or every-slot writer and adding closing
 * commands. generate cuts a range into pieces of whole moves, and generateStream writes the whole
 * plan into a string sized in advance.
 */
#include "motion/stream_generator.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>

#include "motion/every_slot.h"
#include "motion/motion_law.h"
#include "motion/move_plan.h"
#include "motion/sparse_slots.h"
#include "sequence/rows.h"
#include "sequence/step_numbers.h"

namespace kalvor {

namespace {

using Move = StreamPlan::Move;

// The commands of a move: its slots, then one closing command per moving
// servo.
long long moveCommands(const Move& mv)
{
    // Each command is three bytes, so a move of 100 slots with 3 moving servos takes 103 commands,
    // or 309 bytes of the plan.
    return mv.slots + mv.m;
}

// Runs planMove and then shapeMove on one Move, in that order. An error from either reaches the
// caller: StreamPlan stores it as fault_, and moveCurve lets it through.
Move setupMove(const StepNumbers& P, int k, int code, int ply, int baud)
{
    Move mv;
    planMove(P, k, code, ply, baud, mv);
    shapeMove(P, k, mv);
    return mv;
}

} // namespace

MoveCurve moveCurve(const StepNumbers& P, int k, int ply, int baudRate)
{
    MoveCurve c;
    const int code = P(k, kInRow);
    // Row kInRow of column k holds the move code; any other value means no move starts here, and
    // the curve comes back with code 0.
    if (code != 1 && code != 2 && code != 3)
        return c;
    const Move mv = setupMove(P, k, code, ply, baudRate);
    c.code = code;
    c.S = mv.S;
    // A code 2 move with S == 0 reports a time base of 1 slot; every other move reports T equal to
    // S.
    c.T = code == 2 && mv.S == 0 ? 1.0f : mv.S;
    c.t1 = mv.t1;
    c.t2 = mv.t2;
    c.moving = mv.m;
    // Only the moving servos' entries are filled; those past c.moving stay zero.
    for (int j = 0; j < mv.m; ++j) {
        c.servo[j] = mv.servo[j];
        c.a0[j] = mv.a0[j];
        c.a2[j] = mv.a2[j];
        c.a3[j] = mv.a3[j];
        c.a4[j] = mv.a4[j];
    }
    return c;
}

double curvePosition(const MoveCurve& c, int j, double n, int baudRate)
{
    // Any code other than 1 or 2 takes the code 3 formulas, so a code 0 curve would be evaluated
    // as code 3.
    switch (c.code) {
    case 1: return positionAt<1>(slotTime<1>(n, c.S, baudRate), c.a0[j], c.a2[j], c.a3[j], c.a4[j]);
    case 2: return positionAt<2>(slotTime<2>(n, c.S, baudRate), c.a0[j], c.a2[j], c.a3[j], c.a4[j]);
    default: return positionAt<3>(slotTime<3>(n, c.S, baudRate), c.a0[j], c.a2[j], c.a3[j], c.a4[j]);
    }
}

StreamPlan::StreamPlan(const StepNumbers& P, int ply, int baudRate) : ply_(ply), baud_(baudRate)
{
    // The column at fault is reported as kColumns + 1, the first column past the limit.
    if (ply > StepNumbers::kColumns)
        throw StreamError(StreamError::Kind::TooManySteps, StepNumbers::kColumns + 1, "more than 500 columns");
    // A move spans at least one column, so ply columns hold at most ply moves; a ply of 0 or less
    // still reserves one.
    const auto columns = static_cast<std::size_t>(std::max(ply, 1)); // at most one move per column
    moves_.reserve(columns);
    starts_.reserve(columns);
    offsets_.reserve(columns + 1);
    // offsets_ starts at 0 and gains one entry per planned move, so offsets_.back() is the
    // stream's length even with no moves.
    offsets_.push_back(0);
    // Moves start only at columns 1..ply-1; column ply can only end a move.
    for (int k = 1; k < ply;) {
        const int code = P(k, kInRow);
        if (code != 1 && code != 2 && code != 3) {
            // No move starts here (a stray middle column): go on.
            ++k;
            continue;
        }
        // The error is stored, not thrown, and the walk stops here. The moves before it keep their
        // plans and offsets, and rethrowFault passes the error on later.
        try {
            moves_.push_back(setupMove(P, k, code, ply, baudRate));
        } catch (...) {
            fault_ = std::current_exception();
            break;
        }
        // These pushes come only after a successful setup, which keeps moves_, starts_ and
        // offsets_ in step.
        starts_.push_back(k);
        offsets_.push_back(offsets_.back() + static_cast<std::uint64_t>(moveCommands(moves_.back())) * 3);
        // A code 3 move runs from k through k + 2, so the next move may start at k + 2; codes 1
        // and 2 end at k + 1.
        k += code == 3 ? 2 : 1;
    }
}

StreamPlan::~StreamPlan() = default;

std::size_t StreamPlan::moves() const
{
    return moves_.size();
}

std::uint64_t StreamPlan::bytes() const
{
    return offsets_.back();
}

const StreamPlan::Move& StreamPlan::move(std::size_t index) const
{
    // at() throws std::out_of_range for an index past the planned moves.
    return moves_.at(index);
}

std::uint64_t StreamPlan::offsetOf(std::size_t move) const
{
    return offsets_.at(move);
}

std::size_t StreamPlan::largestMoveBytes() const
{
    std::uint64_t largest = 0;
    // Each move's size is the difference of neighbouring offsets.
    for (std::size_t i = 0; i < moves_.size(); ++i)
        largest = std::max(largest, offsets_[i + 1] - offsets_[i]);
    return static_cast<std::size_t>(largest);
}

std::size_t StreamPlan::moveAtOrAfter(std::uint64_t byte) const
{
    // The last offset is left out of the search, so any byte past the last move's start gives
    // moves(). For example, offsets {0, 30, 90} send byte 30 to move 1 and bytes 31 or 100 to 2.
    const auto at = std::lower_bound(offsets_.begin(), offsets_.end() - 1, byte);
    return static_cast<std::size_t>(at - offsets_.begin());
}

void StreamPlan::rethrowFault() const
{
    if (fault_)
        std::rethrow_exception(fault_);
}

char* StreamPlan::generateMoves(std::size_t first, std::size_t last, char* out,
                                const std::function<void(double)>& progress, const std::function<void()>& tick,
                                std::size_t* done) const
{
    auto* p = reinterpret_cast<unsigned char*>(out);
    // The budget starts at kTickEvery on every call, and the writers carry it from move to move,
    // so ticks follow the commands written rather than move boundaries.
    long long budget = kTickEvery;
    for (std::size_t i = first; i < last; ++i) {
        // *done names the move in progress, so a caller catching an exception knows that moves
        // before it are whole.
        if (done)
            *done = i;
        if (progress)
            progress(static_cast<double>(starts_[i]) / ply_ * 100.0);
        const Move& mv = moves_[i];
        // Passing over fillers pays where they fill most slots.
        p = sparse(mv) ? writeSparseSlots(mv, baud_, p, budget, tick) : writeEverySlot(mv, baud_, p, budget, tick);
        // The closing commands follow the slots, matching moveCommands and so the planned offsets.
        p = writeClosingCommands(mv, p);
    }
    if (done)
        *done = last;
    return reinterpret_cast<char*>(p);
}

char* StreamPlan::generateInto(std::size_t first, std::size_t last, char* out,
                               const std::function<void(double)>& progress, const std::function<void()>& tick) const
{
    // An empty or out-of-range request writes nothing and returns out as it came.
    last = std::min(last, moves_.size());
    return first < last ? generateMoves(first, last, out, progress, tick, nullptr) : out;
}

void StreamPlan::generate(std::size_t first, std::size_t last, std::size_t pieceBytes, const Sink& sink,
                          const std::function<void(double)>& progress, const std::function<void()>& tick) const
{
    last = std::min(last, moves_.size());
    if (first >= last)
        return;
    // Whole moves only: a piece never ends inside a move.
    const std::size_t capacity = std::max(pieceBytes, largestMoveBytes());
    std::vector<char> piece(capacity);
    while (first < last) {
        std::size_t end = first + 1;
        // The piece grows while moves [first, end + 1) still fit. For example, with capacity 100
        // and moves of 40, 50 and 30 bytes, the first piece takes 90 bytes, and the third move
        // starts the next piece.
        while (end < last && offsets_[end + 1] - offsets_[first] <= capacity)
            ++end;
        const char* stop = generateMoves(first, end, piece.data(), progress, tick, nullptr);
        // The sink receives exactly the bytes written, which may be fewer than the capacity.
        sink(piece.data(), static_cast<std::size_t>(stop - piece.data()));
        first = end;
    }
}

void generateStream(const StepNumbers& P, int ply, int baudRate, std::string& out,
                    const std::function<void(double)>& progress, const std::function<void()>& tick)
{
    // Plan every move first: the stream's length is then known and written
    // straight into place. A move that cannot be generated ends the plan;
    // the moves before it are still written, then the fault is passed on.
    const StreamPlan plan(P, ply, baudRate);
    // Existing content of out is kept; the stream is appended after it.
    const std::size_t base = out.size();
    // Two bytes more, so that a caller can add a line end without a copy.
    out.reserve(base + plan.bytes() + 2);
    // The string is sized to the planned length up front, so generateMoves writes straight into
    // out.data().
    out.resize(base + plan.bytes());
    std::size_t done = 0;
    try {
        plan.generateMoves(0, plan.moves(), out.data() + base, progress, tick, &done);
    } catch (...) {
        // Cut short (by a callback, say): the moves before are kept whole.
        out.resize(base + plan.offsetOf(done));
        throw;
    }
    // The plan's own fault is passed on only after every planned move is written.
    plan.rethrowFault();
}

} // namespace kalvor
