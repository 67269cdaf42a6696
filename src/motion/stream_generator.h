#pragma once
// The motion generator: turns grid columns into the paced SSC byte stream
// that plays them, one command per command slot of the line.
//
// Words the generator uses:
//   command          three bytes: 255, servo number 0..7, position 0..255.
//   slot             the time one command takes on the line; slot n ends n slots into a move.
//   move             columns from a code 1 or 2 to the next, or from a code 3 through two more.
//   code             a move's curve: 1 straight, 2 cubic eased at both ends, 3 quartic via the middle.
//   law              a moving servo's position at a slot, in exact float steps (motion_law.h).
//   slot count S     a move's length in slots, kept as a single.
//   moving servo     one whose position differs between the move's columns.
//   pass             the moving servos in row order, each computed at the slot reached (every_slot).
//   filler           a slot no servo needs: servo 0 at servo row 4's position.
//   closing command  each moving servo at its end position, after the move's slots.
//   reference        referenceStream, every slot computed: the stream as defined.
//   dense / sparse   a move whose commands fill most of its slots / leave most to fillers.
//   transition       a slot at which a servo's rounded position changes.
//   edge             a position halfway between two bytes, where the rounding changes.
//   zone             slots in which a servo's curve is proven to rise, or to fall (servo_curve.h).
//   margin           how far the cheap polynomial may be from the law before rounding.
//   walk             the search for one zone's transitions, edge after edge (transition_walk.h).
//   plan             every move's length and offset, known before a byte is written (StreamPlan).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kalvor {

class StepNumbers;

// Why a generation stopped. col is the block column (1 = the block's first)
// of the cell or move at fault.
class StreamError : public std::runtime_error {
public:
    enum class Kind {
        NotANumber,   // a cell that does not read as a 16-bit number
        TooManySteps, // more than 500 columns
        MoveTooLong,  // a 3-point move whose times or slots pass 16 bits
        NoEndStep,    // a 3-point move that would end beyond the block
        BadBaudRate,  // a baud rate of 0 leaves a 3-point move no time base
    };
    StreamError(Kind errorKind, int errorCol, const std::string& what)
        : std::runtime_error(what), kind(errorKind), col(errorCol)
    {}
    Kind kind;
    int col;
};

// A stream planned move by move before any byte is generated: its exact
// length and where every move starts are known, so runs of whole moves can be
// generated on their own, in order or on several threads at once, in pieces
// of bounded size.
class StreamPlan {
public:
    // Plans the moves that start at block columns 1..ply-1. A move that
    // cannot be generated ends the plan; the moves before it stay planned and
    // rethrowFault() passes its error on.
    StreamPlan(const StepNumbers& P, int ply, int baudRate);
    ~StreamPlan();
    StreamPlan(const StreamPlan&) = delete;
    StreamPlan& operator=(const StreamPlan&) = delete;

    std::size_t moves() const;
    std::uint64_t bytes() const;                    // the whole stream
    std::uint64_t offsetOf(std::size_t move) const; // move == moves() gives bytes()
    std::size_t largestMoveBytes() const;
    // The first move that starts at or after the given byte.
    std::size_t moveAtOrAfter(std::uint64_t byte) const;
    // The block column (1 = the block's first) at which a move starts.
    int startColumn(std::size_t move) const { return starts_[move]; }

    struct Move; // one move's plan; public so the generator's helpers can see it
    // A move's plan, for tools that check how it is generated.
    const Move& move(std::size_t index) const;

    using Sink = std::function<void(const char* data, std::size_t size)>;
    // Generates moves [first, last) in order and hands them to sink in pieces
    // of whole moves, each at most max(pieceBytes, largestMoveBytes()) long.
    // progress(percent) is called at the start of every move and tick() now
    // and then during long moves; both may be empty. Safe to call from
    // several threads at once.
    void generate(std::size_t first, std::size_t last, std::size_t pieceBytes, const Sink& sink,
                  const std::function<void(double)>& progress = {}, const std::function<void()>& tick = {}) const;

    // Writes moves [first, last) at out: offsetOf(last) - offsetOf(first)
    // bytes. Returns the end of what it wrote.
    char* generateInto(std::size_t first, std::size_t last, char* out, const std::function<void(double)>& progress = {},
                       const std::function<void()>& tick = {}) const;

    void rethrowFault() const;

private:
    friend void generateStream(const StepNumbers&, int, int, std::string&, const std::function<void(double)>&,
                               const std::function<void()>&);
    // *done follows the move being generated, for a caller cut short.
    char* generateMoves(std::size_t first, std::size_t last, char* out, const std::function<void(double)>& progress,
                        const std::function<void()>& tick, std::size_t* done) const;

    std::vector<Move> moves_;
    std::vector<std::uint64_t> offsets_; // moves() + 1 entries
    std::vector<int> starts_;            // block column of every move
    int ply_ = 0;
    int baud_ = 0;
    std::exception_ptr fault_;
};

// The stream as it is defined, each slot computed in turn: slow, plain, and
// the bytes every other way of generating gives. The moves before a fault
// the plan meets; the fault is not passed on.
std::string referenceStream(const StepNumbers& P, int ply, int baudRate);

// The generator proper, on an already parsed buffer; appends to out.
// progress(percent) is called at the start of every move, and tick() now and
// then during long moves. Both may be empty.
void generateStream(const StepNumbers& P, int ply, int baudRate, std::string& out,
                    const std::function<void(double)>& progress = {}, const std::function<void()>& tick = {});

// One move's curves as the generator computes them, for tools that draw or
// check the motion. Servo j (0..moving-1) is servo number servo[j].
struct MoveCurve {
    int code = 0;         // 0: no move starts at the column
    float S = 0;          // slot count
    float T = 0;          // code 2: the curve's time base in slots
    float t1 = 0, t2 = 0; // code 3: seconds to the middle and end columns
    int moving = 0;
    int servo[8]{};
    double a0[8]{}, a2[8]{}, a3[8]{}, a4[8]{};
};

// The curve of the move that starts at block column k; throws StreamError as
// generation would.
MoveCurve moveCurve(const StepNumbers& P, int k, int ply, int baudRate);
// Moving servo j's position at slot number n (a real number; n = 1 is the
// end of the move's first slot) before any rounding.
double curvePosition(const MoveCurve& c, int j, double n, int baudRate);

} // namespace kalvor
