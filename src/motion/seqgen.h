#pragma once
// The motion generator: turns grid columns into the paced SSC byte stream
// that plays them, one command per command slot of the line.
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kalvor {

struct Session;
class ParseBuffer;

// Why a generation stopped. col is the block column (1 = the block's first)
// of the cell or move at fault.
class SeqGenError : public std::runtime_error {
public:
    enum class Kind {
        NotANumber,   // a cell that does not read as a 16-bit number
        TooManySteps, // more than 500 columns
        MoveTooLong,  // a 3-point move whose times or slots pass 16 bits
        NoEndStep,    // a 3-point move that would end beyond the block
        BadBaudRate,  // a baud rate of 0 leaves a 3-point move no time base
    };
    SeqGenError(Kind kind, int col, const std::string& what)
        : std::runtime_error(what), kind(kind), col(col) {}
    Kind kind;
    int col;
};

// Parses textData (grid rows 1..11 of consecutive columns) into the session's
// parse buffer and replaces OutputStream with the stream of the moves that
// start at block columns 1..ply-1, at the session's BaudRate. Throws
// SeqGenError; OutputStream then holds the moves generated before the fault.
// OutputMoves tells where each of its moves starts.
// The progress bar follows the moves and ends at 0.
void SeqGen(Session& s, const std::string& textData, int ply);

// The generator proper, on an already parsed buffer; appends to out.
// progress(percent) is called at the start of every move, and tick() now and
// then during long moves. Both may be empty. moveStarts, when given, gets for
// each move written the offset in out of its first byte and its block column.
void generateStream(const ParseBuffer& P, int ply, int baudRate, std::string& out,
                    const std::function<void(double)>& progress = {},
                    const std::function<void()>& tick = {},
                    std::vector<std::pair<std::size_t, int>>* moveStarts = nullptr);

} // namespace kalvor
