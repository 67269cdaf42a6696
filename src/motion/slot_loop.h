#pragma once
// The slot loop of a move: one command per command slot of the line.
#include <cstddef>
#include <functional>
#include <memory>

#include "motion/move_plan.h"

namespace kalvor {

// Long moves let the window repaint this often (in commands).
constexpr long long kTickEvery = 1 << 18;

// Where the processor has 512-bit vectors, the walks that find the servos'
// transitions are stepped eight at a time. Tests turn this off to check the
// walks one at a time as well. Says whether lanes are used from now on; not
// to be changed while a stream is generated.
bool useVectorLanes(bool wanted);

// Whether a move's servo commands leave most slots to fillers, which the
// slot loop passes over; otherwise it is computed slot by slot.
inline bool sparse(const StreamPlan::Move& mv)
{
    return mv.steps < mv.slots;
}

// Writes the slot commands of sparse moves of one plan, generated in order
// on one thread: each slot carries the next servo of the pass whose rounded
// position changed, or a filler when a whole pass changed nothing. Short
// moves are listed several at once, ahead of their turn.
class SlotCommandWriter {
public:
    // moves[0..count) are the moves this thread generates.
    SlotCommandWriter(const StreamPlan::Move* moves, std::size_t count, int baud);
    ~SlotCommandWriter();
    SlotCommandWriter(const SlotCommandWriter&) = delete;
    SlotCommandWriter& operator=(const SlotCommandWriter&) = delete;

    // Writes moves[i]'s mv.slots slot commands at p and returns their end.
    // budget counts commands down to the next tick(), which may be empty.
    unsigned char* write(std::size_t i, unsigned char* p, long long& budget, const std::function<void()>& tick);

    struct Lists;
    // At most this many moves are listed at once.
    static constexpr int kMaxListedAhead = 64;

private:
    void listFrom(std::size_t i);
    template <int Code>
    unsigned char* writeMove(std::size_t i, unsigned char* p, long long& budget, const std::function<void()>& tick);

    const StreamPlan::Move* moves_;
    std::size_t count_;
    int baud_;
    Lists* lists_;
    std::unique_ptr<Lists> own_;
    // Moves [listedFrom_, listedTo_) are listed, each in its segment.
    std::size_t listedFrom_ = 0, listedTo_ = 0;
    int segment_[kMaxListedAhead];
};

} // namespace kalvor
