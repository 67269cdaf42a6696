#pragma once
// The play buttons: the stream of the whole sequence, or of the one move at
// the current column, generated and sent On Line.
#include <string>

namespace kalvor {

struct Session;
class SeqGenError;

void cmdPlay_Click(Session& s);
void cmdPlayOne_Click(Session& s);

// The status text for a generation that failed. firstCol is the grid column
// of the block's first column.
std::string playFailureText(const SeqGenError& e, int firstCol);
// The cause alone, e.g. "3-point move at step 4 is too long".
std::string seqGenFailureReason(const SeqGenError& e, int firstCol);

} // namespace kalvor
