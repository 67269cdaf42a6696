#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <random>
#include <stdexcept>

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/editor_state.h"
#include "motion/every_slot.h"
#include "motion/sparse_slots.h"
#include "motion/stream_generator.h"
#include "app/selection_stream.h"
#include "sequence/step_numbers.h"
#include "motion_fixture.h"

namespace kalvor::test {
namespace {

// Generates the stream of a block at a baud rate and decodes it.
Commands generate(const std::vector<Col>& cols, int ply, int baud)
{
    EditorState s;
    s.robot.baudRate = static_cast<std::int16_t>(baud);
    generateSelectionStream(s, blockText(cols), ply);
    EXPECT_EQ(s.view.progress, 0);
    return decode(s.vars.outputStream);
}

Commands generate(const std::vector<Col>& cols, int baud)
{
    return generate(cols, static_cast<int>(cols.size()), baud);
}

// Random sequences of n columns with the In row as the editor keeps it: a 3
// never in the last two columns, its middle column 0, now and then a stray 0.
// Each servo keeps its position from the column before with probability
// 1 - moveChance, or else moves by up to maxTravel.
struct RandomSequence {
    int maxColumns = 10;
    int maxDT = 400;
    double moveChance = 2.0 / 3;
    int maxTravel = 255;
};

std::vector<Col> randomSequence(std::mt19937& rng, const RandomSequence& shape)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };
    const int n = pick(2, shape.maxColumns);
    std::vector<Col> cols;
    for (int c = 0; c < n; ++c) {
        const int dT = pick(0, 6) == 0 ? pick(0, 3) : pick(1, shape.maxDT);
        Col column = col(std::to_string(pick(1, 3)), std::to_string(dT));
        for (int r = 0; r < 8; ++r) {
            if (c == 0) {
                column.pos[r] = std::to_string(pick(0, 255));
            } else if (!chance(shape.moveChance)) {
                column.pos[r] = cols.back().pos[r];
            } else {
                const int from = std::stoi(cols.back().pos[r]);
                column.pos[r] = std::to_string(std::clamp(from + pick(-shape.maxTravel, shape.maxTravel), 0, 255));
            }
        }
        cols.push_back(column);
    }
    for (int c = 0; c < n; ++c) {
        if (c > 0 && cols[c - 1].in == "3")
            cols[c].in = "0";
        else if (cols[c].in == "3" && c >= n - 2)
            cols[c].in = "2";
        else if (pick(0, 9) == 0)
            cols[c].in = "0";
    }
    cols.back().in = "0";
    return cols;
}

// Where two streams part: empty when they are the same. A report of the
// first command that differs, not the megabytes of both.
template <class Bytes> std::string whereTheyDiffer(const Bytes& got, const Bytes& expected)
{
    const auto at = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    if (at.first == got.end() && at.second == expected.end())
        return {};
    const auto offset = static_cast<std::size_t>(at.first - got.begin());
    auto command = [&](const Bytes& b) {
        const std::size_t c = offset - offset % 3;
        std::string text;
        for (std::size_t i = c; i < c + 3 && i < b.size(); ++i)
            text += std::to_string(static_cast<unsigned char>(b[i])) + " ";
        return text;
    };
    return "command " + std::to_string(offset / 3) + " of " + std::to_string(got.size() / 3) + "/" +
        std::to_string(expected.size() / 3) + ": " + command(got) + "instead of " + command(expected);
}

// Every move of a block written both ways, whichever the generator would
// take: passing over fillers and computing every slot.
void expectBothWaysAlike(const StepNumbers& P, int ply, int baud, const std::string& label)
{
    const StreamPlan plan(P, ply, baud);
    for (std::size_t i = 0; i < plan.moves(); ++i) {
        const StreamPlan::Move& mv = plan.move(i);
        const auto size = static_cast<std::size_t>(3 * mv.slots);
        std::vector<unsigned char> sparse(size + 3 * 8), every(size);
        long long budget = 1 << 18;
        ASSERT_EQ(writeSparseSlots(mv, baud, sparse.data(), budget, {}), sparse.data() + size) << label;
        ASSERT_EQ(writeEverySlot(mv, baud, every.data(), budget, {}), every.data() + size) << label;
        sparse.resize(size);
        ASSERT_EQ(whereTheyDiffer(sparse, every), "") << label << ", move " << i << " at " << baud << " baud";
    }
}

// The generator gives the reference's bytes, and each move's slots are the
// same both ways.
void expectSameAsReference(const std::vector<Col>& cols, int baud, const std::string& label)
{
    const int n = static_cast<int>(cols.size());
    EditorState s;
    s.robot.baudRate = static_cast<std::int16_t>(baud);
    const StepNumbers P = generateSelectionStream(s, blockText(cols), n);
    ASSERT_EQ(whereTheyDiffer(s.vars.outputStream, referenceStream(P, n, baud)), "")
        << label << " at " << baud << " baud";
    expectBothWaysAlike(P, n, baud, label);
}

// Random sequences of each shape, at each rate, against the reference.
// Rates other than the two standard ones change every slot count and every
// code 3 time.
struct ReferenceCase {
    const char* name;
    unsigned seed;
    RandomSequence shape;
    int rounds;
    std::vector<int> bauds;
};

void PrintTo(const ReferenceCase& c, std::ostream* os)
{
    *os << c.name;
}

class SameBytesAsTheReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(SameBytesAsTheReference, OnRandomSequences)
{
    const ReferenceCase& c = GetParam();
    std::mt19937 rng(c.seed);
    for (int round = 0; round < c.rounds; ++round) {
        const auto cols = randomSequence(rng, c.shape);
        for (int baud : c.bauds)
            expectSameAsReference(cols, baud, "round " + std::to_string(round));
    }
}

const ReferenceCase kReferenceCases[] = {
    {"Short", 20240611, {}, 400, {2400, 9600}},
    // Long moves of a few servos travelling little are mostly filler slots,
    // which the generator passes over without computing each: the slots it
    // lands on must be the very ones computing each slot finds.
    {"LongFillerRuns", 7, {6, 2500, 0.25, 12}, 40, {2400, 9600, 300, 19200}},
    // Long moves with travels of any size: the change search runs through
    // turning points (code 3 goes out and back, often beyond 0 or 255 where
    // the position is held), edges crossed several at a time, and up to
    // eight servos due at once so that commands come late.
    {"LongMovesOfAnyTravel", 29, {5, 3000, 0.8, 255}, 30, {2400, 9600, 1200, 4801}},
};

INSTANTIATE_TEST_SUITE_P(Shapes, SameBytesAsTheReference, ::testing::ValuesIn(kReferenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Many short moves of every code, all eight servos mostly moving (many
// zones and walks), or one servo alone, between them dense moves and now
// and then a long one: each move's search starts afresh from its plan.
TEST(generateSelectionStream, SameBytesAsTheReferenceOverManyMovesInARow)
{
    std::mt19937 rng(41);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 9; ++round) {
        // Sparse moves of 640 to 1280 slots at 9600 baud; at 19200 baud, in
        // every third round, of up to 16000. Every servo moves a little in
        // every step, now and then one moves far in a short step (a dense
        // move); in every third round one servo alone moves, in 160 steps.
        const bool longer = round % 3 == 1, alone = round % 3 == 2;
        const int columns = alone ? 160 : 60;
        std::vector<Col> cols;
        for (int c = 0; c < columns; ++c) {
            const bool dense = pick(0, 15) == 0;
            const int dT = dense ? pick(5, 20) : (longer ? pick(2000, 2500) : pick(200, 400));
            Col column = col(c + 1 == columns ? "0" : std::to_string(pick(1, 3)), std::to_string(dT));
            for (int r = 0; r < 8; ++r) {
                const int from = c == 0 ? pick(20, 235) : std::stoi(cols.back().pos[r]);
                const int travel = alone && r > 0 ? 0 : (dense ? pick(-200, 200) : pick(-8, 8));
                column.pos[r] = std::to_string(std::clamp(from + travel, 0, 255));
            }
            if (c > 0 && cols.back().in == "3")
                column.in = "0";
            else if (column.in == "3" && c >= columns - 2)
                column.in = "1";
            cols.push_back(column);
        }
        // Two moves longer than a window.
        for (int c : {17, 41}) {
            const int at = cols[static_cast<std::size_t>(c - 1)].in == "3" ? c + 1 : c;
            cols[static_cast<std::size_t>(at)].in = "1";
            cols[static_cast<std::size_t>(at)].dT = "25000"; // 80000 slots at 9600 baud
        }
        for (int baud : longer ? std::vector<int>{19200} : std::vector<int>{2400, 9600})
            expectSameAsReference(cols, baud, "round " + std::to_string(round));
    }
}

// Servo travels and step times that put computed positions exactly on a half
// at slot times (code 1: n / S x D a half for many n), and moves to and from
// the ends of the byte range, where rounding meets the limits.
TEST(generateSelectionStream, SameBytesAsTheReferenceOnExactHalves)
{
    std::mt19937 rng(11);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 60; ++round) {
        std::vector<Col> cols;
        const int n = pick(3, 6);
        int pos[8];
        for (int r = 0; r < 8; ++r)
            pos[r] = pick(0, 3) == 0 ? (pick(0, 1) ? 0 : 255) : pick(0, 255);
        for (int c = 0; c < n; ++c) {
            // dT a multiple of 5 (2400 baud) or 5/4 (9600 baud) gives whole
            // slot counts; travels of 1..4 then land on halves.
            Col column = col(c + 1 == n ? "0" : std::to_string(pick(1, 2)), std::to_string(5 * pick(1, 400)));
            for (int r = 0; r < 8; ++r) {
                if (c > 0 && pick(0, 2) > 0)
                    pos[r] = std::clamp(pos[r] + (pick(0, 1) ? 1 : -1) * pick(1, 4), 0, 255);
                column.pos[r] = std::to_string(pos[r]);
            }
            cols.push_back(column);
        }
        for (int baud : {2400, 9600, 1200})
            expectSameAsReference(cols, baud, "round " + std::to_string(round));
    }
}

// All eight servos crossing the same edges at the same slots queue up, one
// command a slot, in long moves: the servos still waiting must come out
// late, each at its position for the slot it gets, as computing each slot
// gives.
TEST(generateSelectionStream, SameBytesAsTheReferenceWhenServosQueueInLongMoves)
{
    for (int dT = 1900; dT <= 1960; dT += 3) {
        std::vector<Col> cols{col("1", std::to_string(dT)), col("2", std::to_string(dT + 7)), col("0", "")};
        for (int r = 0; r < 8; ++r) {
            cols[0].pos[r] = std::to_string(r % 2 ? 3 * r : 0);
            cols[1].pos[r] = std::to_string(255 - r % 3);
            cols[2].pos[r] = std::to_string(9 * r);
        }
        for (int baud : {9600, 4800})
            expectSameAsReference(cols, baud, "dT " + std::to_string(dT));
    }
}

// One servo travelling nearly as many positions as the move has slots, so
// that its slots are still mostly fillers while at its fastest it changes
// at slot after slot, and past some edges more than one at a time.
TEST(generateSelectionStream, SameBytesAsTheReferenceWhenOneServoRacesInASparseMove)
{
    std::mt19937 rng(41);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 150; ++round) {
        const int baud = std::array{1200, 2400, 9600}[static_cast<std::size_t>(pick(0, 2))];
        const int from = pick(0, 40), to = pick(150, 255);
        // Slots per position between 1.05 and 1.6 over the whole move.
        const int slots = (to - from) * pick(105, 160) / 100;
        const int dT = std::max(1, slots * 3000 / baud);
        const std::string code = std::to_string(pick(1, 3));
        std::vector<Col> cols{col(code, std::to_string(dT), {{3, from}}), col("0", std::to_string(dT), {{3, to}}),
                              col("0", "", {{3, pick(0, 1) ? from : to}})};
        expectSameAsReference(cols, baud, "round " + std::to_string(round));
    }
}

// Six columns of 30 s with three servos travelling far: a long stream. P
// keeps the parsed sequence.
constexpr int kLongColumns = 6;
std::string longStream(StepNumbers& P)
{
    std::vector<Col> cols;
    for (int c = 0; c < kLongColumns; ++c)
        cols.push_back(col(c == kLongColumns - 1 ? "0" : std::to_string(1 + c % 2), "3000",
                           {{1, c % 2 ? 10 : 240}, {4, c % 2 ? 200 : 30}, {8, 20 * c}}));
    parseGridBlock(blockText(cols), P);
    std::string stream;
    generateStream(P, kLongColumns, 9600, stream);
    EXPECT_GT(stream.size(), 100000u);
    return stream;
}

// A process forked after a long stream was generated (fork copies only the
// calling thread) generates it again whole, and does not wait for ever on
// a thread that is not there.
TEST(generateStream, AProcessForkedAfterwardsStillGeneratesLongStreams)
{
    StepNumbers P;
    const std::string before = longStream(P);

    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::string again;
        generateStream(P, kLongColumns, 9600, again);
        ::_exit(again == before ? 0 : 1);
    }
    int status = 0;
    pid_t done = 0;
    for (int waited = 0; waited < 1000 && done == 0; ++waited) {
        done = ::waitpid(child, &status, WNOHANG);
        if (done == 0)
            ::usleep(10000);
    }
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the forked process did not finish its stream in 10 s";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the forked process's stream differs";
}

// A stream cut short late: the window's progress callback throws at the
// first move from 90 % on. What is kept must be the stream's own first
// moves, whole, every byte written.
TEST(generateStream, AFailureLateKeepsEveryMoveBeforeItWritten)
{
    constexpr int kColumns = 100;
    std::vector<Col> cols;
    for (int c = 1; c <= kColumns; ++c) {
        const char code = c == kColumns ? '0' : "12301"[(c - 1) % 5];
        cols.push_back(col(std::string(1, code), std::to_string(100 + 10 * (c % 11)),
                           {{1, 100 + c * 27 % 50}, {3, 100 + c * 37 % 50}, {6, 100 + c * 52 % 50}}));
    }
    StepNumbers P;
    parseGridBlock(blockText(cols), P);
    std::string whole;
    generateStream(P, kColumns, 9600, whole);
    const StreamPlan plan(P, kColumns, 9600);
    std::string kept = "before";
    EXPECT_THROW(generateStream(P, kColumns, 9600, kept,
                                [](double percent) {
                                    if (percent >= 90)
                                        throw std::runtime_error("stopped");
                                }),
                 std::runtime_error);
    ASSERT_GE(kept.size(), 6u);
    ASSERT_EQ(kept.substr(0, 6), "before");
    kept.erase(0, 6);
    EXPECT_EQ(plan.offsetOf(plan.moveAtOrAfter(kept.size())), kept.size()) << "not a whole number of moves";
    EXPECT_GT(kept.size(), whole.size() / 2);
    EXPECT_LT(kept.size(), whole.size());
    EXPECT_TRUE(kept == whole.substr(0, kept.size())) << "bytes not the stream's";
}

// A signal sent to the process goes to a thread that does not block it.
// Generating a stream leaves no thread behind that would take a SIGINT
// meant for the thread that waits for the line.
std::atomic<bool> gSignalTaken{false};
void takeSignal(int)
{
    gSignalTaken = true;
}

TEST(generateStream, LeavesNoThreadThatTakesSignals)
{
    StepNumbers P;
    longStream(P);

    struct sigaction take = {};
    struct sigaction before = {};
    take.sa_handler = takeSignal;
    sigemptyset(&take.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &take, &before), 0);
    sigset_t usr1, mask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &mask);
    gSignalTaken = false;
    ::kill(::getpid(), SIGUSR1);
    ::usleep(50000);
    EXPECT_FALSE(gSignalTaken) << "another thread took the signal";
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr); // now it is taken here
    EXPECT_TRUE(gSignalTaken);
    ::sigaction(SIGUSR1, &before, nullptr);
}

// Any run of whole moves, generated on its own in pieces of any size, is the
// part of the whole stream that the plan's offsets say.
TEST(StreamPlan, PiecesOfAnyRunOfMovesAreTheirPartOfTheWholeStream)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 20; ++round) {
        const auto cols = randomSequence(rng, {12, 400, 2.0 / 3, 255});
        const int n = static_cast<int>(cols.size());
        EditorState s;
        s.robot.baudRate = 9600;
        const StreamPlan plan(generateSelectionStream(s, blockText(cols), n), n, 9600);
        ASSERT_EQ(plan.bytes(), s.vars.outputStream.size());
        for (std::size_t pieceBytes : {std::size_t{0}, std::size_t{2000}, std::size_t{1} << 20}) {
            const std::size_t first = plan.moves() / 3, last = plan.moves() - plan.moves() / 4;
            std::string pieces;
            std::size_t largestPiece = 0;
            plan.generate(first, last, pieceBytes, [&](const char* data, std::size_t size) {
                pieces.append(data, size);
                largestPiece = std::max(largestPiece, size);
            });
            const std::size_t from = plan.offsetOf(first), to = plan.offsetOf(last);
            EXPECT_EQ(pieces, s.vars.outputStream.substr(from, to - from)) << "round " << round;
            EXPECT_LE(largestPiece, std::max(pieceBytes, plan.largestMoveBytes()));
        }
    }
}

struct StreamCase {
    const char* name;
    std::vector<Col> cols;
    int baud;
    Commands expected;
};

void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

class GeneratedStreams : public ::testing::TestWithParam<StreamCase> {};

// Worked out by hand from the law: the reference, and so the generator,
// give them.
TEST_P(GeneratedStreams, GivesExactCommands)
{
    const StreamCase& c = GetParam();
    const int n = static_cast<int>(c.cols.size());
    StepNumbers P;
    parseGridBlock(blockText(c.cols), P);
    EXPECT_EQ(decode(referenceStream(P, n, c.baud)), c.expected) << "reference";
    EXPECT_EQ(generate(c.cols, c.baud), c.expected);
}

// The table is aligned by hand, one case a block.
// clang-format off
const StreamCase kStreams[] = {
    // Halves go to the even neighbour: 100.5 stays 100, 101.5 becomes 102.
    {"Code1Example", {col("1", "10", {{1, 100}}), col("0", "", {{1, 104}})}, 2400,
     {{0, 100}, {0, 101}, {0, 102}, {0, 102}, {0, 102}, {0, 103}, {0, 104}, {0, 104}}},
    {"Code2Example", {col("2", "10", {{1, 100}}), col("0", "", {{1, 104}})}, 2400,
     {{0, 100}, {0, 101}, {0, 101}, {0, 102}, {0, 103}, {0, 103}, {0, 104}, {0, 104}}},
    // Servo 2 is computed for the slot after servo 1's command.
    {"Code1TwoServos", {col("1", "10", {{1, 100}, {2, 50}}), col("0", "", {{1, 103}, {2, 47}})}, 2400,
     {{0, 100}, {0, 101}, {1, 49}, {0, 102}, {1, 48}, {0, 102}, {0, 103}, {1, 47}}},
    {"Code1NothingMoves", {col("1", "10"), col("0", "")}, 2400, times(8, 0, 127)},
    // The slot count is kept in single precision: S = 1.6f puts slot 1 just
    // below 107.5.
    {"Code1SingleSlotCount", {col("1", "2", {{1, 100}}), col("0", "", {{1, 112}})}, 2400, {{0, 107}, {0, 112}}},
    {"Code2SingleCoefficients", {col("2", "15", {{1, 100}}), col("0", "", {{1, 101}})}, 2400,
     times(5, 0, 100) + times(7, 0, 101)},
    {"Code3Example", {col("3", "5", {{1, 100}}), col("0", "5", {{1, 110}}), col("0", "", {{1, 100}})}, 2400,
     {{0, 102}, {0, 106}, {0, 109}, {0, 110}, {0, 109}, {0, 106}, {0, 102}, {0, 100}}},
    // S = 0.8: the first slot lies beyond the end.
    {"Code1ShortStepOvershoots", {col("1", "1", {{1, 100}}), col("0", "", {{1, 200}})}, 2400, {{0, 225}, {0, 200}}},
    // Beyond 255 is held at 255.
    {"Code1OvershootClamped", {col("1", "1", {{1, 100}}), col("0", "", {{1, 250}})}, 2400, {{0, 255}, {0, 250}}},
    // dT 0: one command from the slot loop, at the end position, then closing.
    {"Code1Dt0", {col("1", "0", {{1, 100}, {3, 10}}), col("0", "", {{1, 104}, {3, 20}})}, 2400,
     {{0, 104}, {0, 104}, {2, 20}}},
    {"Code2Dt0", {col("2", "0", {{2, 60}}), col("0", "", {{2, 90}})}, 9600, {{1, 90}, {1, 90}}},
    {"Code1Dt0NothingMoves", {col("1", "0", {{1, 40}}), col("0", "", {{1, 40}})}, 2400, {{0, 40}}},
    {"Code2Dt0NothingMoves", {col("2", "", {{1, 40}}), col("0", "", {{1, 40}})}, 2400, {{0, 40}}},
    // Fillers carry servo 1's standing position when only another servo moves.
    {"FillersOfStandingServo1", {col("1", "10", {{1, 33}, {2, 50}}), col("0", "", {{1, 33}, {2, 52}})}, 2400,
     {{0, 33}, {0, 33}, {1, 51}, {0, 33}, {0, 33}, {1, 52}, {0, 33}, {1, 52}}},
    // 9600 baud: 32 slots for the same 0.1 s.
    {"Code1At9600", {col("1", "10", {{1, 100}}), col("0", "", {{1, 104}})}, 9600,
     times(4, 0, 100) + times(7, 0, 101) + times(9, 0, 102) + times(7, 0, 103) + times(5, 0, 104)},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Examples, GeneratedStreams, ::testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(generateSelectionStream, NoMoveForPly0Or1)
{
    const std::vector<Col> cols{col("1", "10", {{1, 100}}), col("0", "", {{1, 104}})};
    for (int ply : {0, 1}) {
        EditorState s;
        s.vars.outputStream = "old";
        s.view.progress = 50;
        generateSelectionStream(s, blockText(cols), ply);
        EXPECT_TRUE(s.vars.outputStream.empty()) << ply;
        EXPECT_EQ(s.view.progress, 0);
    }
}

TEST(generateSelectionStream, Code3At9600HasFourTimesTheSlots)
{
    const std::vector<Col> cols{col("3", "5", {{1, 100}}), col("0", "5", {{1, 110}}), col("0", "", {{1, 100}})};
    const Commands c = generate(cols, 9600);
    ASSERT_EQ(c.size(), 32u); // 31 slots and the closing command
    EXPECT_EQ(c.back(), std::make_pair(0, 100));
    int peak = 0;
    for (const auto& [servo, pos] : c) {
        EXPECT_EQ(servo, 0);
        peak = std::max(peak, pos);
    }
    EXPECT_EQ(peak, 110);
}

TEST(generateSelectionStream, WholeSequenceIsItsMovesInTurn)
{
    // Codes 1, 3, 0, 2, 0: moves 1->2, 2->3->4, 4->5.
    std::vector<Col> cols{
        col("1", "10", {{1, 100}, {4, 20}}),         col("3", "7", {{1, 120}, {4, 30}}),
        col("0", "4", {{1, 90}, {4, 30}, {8, 200}}), col("2", "12", {{1, 60}, {4, 25}, {8, 180}}),
        col("0", "", {{1, 61}, {4, 200}, {8, 180}}),
    };
    const int baud = 2400;
    const Commands whole = generate(cols, baud);
    const Commands expected = generate({cols[0], cols[1]}, 2, baud) + generate({cols[1], cols[2], cols[3]}, 3, baud) +
        generate({cols[3], cols[4]}, 2, baud);
    EXPECT_EQ(whole, expected);
    EXPECT_FALSE(whole.empty());

    // The middle column's code is never read.
    cols[2].in = "1";
    EXPECT_EQ(generate(cols, baud), whole);
}

TEST(generateSelectionStream, SkipsAColumnWhereNoMoveStarts)
{
    // Codes 1, 0, 2, 0: column 2 starts nothing, the next move starts at 3.
    const std::vector<Col> cols{
        col("1", "10", {{1, 100}}),
        col("0", "30", {{1, 104}}),
        col("2", "10", {{1, 50}, {2, 10}}),
        col("0", "", {{1, 54}, {2, 14}}),
    };
    const Commands whole = generate(cols, 2400);
    const Commands expected = generate({cols[0], cols[1]}, 2, 2400) + generate({cols[2], cols[3]}, 2, 2400);
    EXPECT_EQ(whole, expected);
    EXPECT_EQ(whole.size(), 16u);
}

TEST(generateSelectionStream, ServoHeldAtLimitSendsNothingMore)
{
    // Equal last positions make the quartic pass beyond 255 between them.
    const std::vector<Col> cols{col("3", "5", {{2, 0}}), col("0", "60", {{2, 255}}), col("0", "", {{2, 255}})};
    const Commands c = generate(cols, 2400);
    ASSERT_EQ(c.size(), 52u); // S = 52: 51 slots, one closing command
    int previous = 0;
    int at255 = 0;
    int fillers = 0;
    for (std::size_t i = 0; i + 1 < c.size(); ++i) {
        if (c[i].first == 0) {
            EXPECT_EQ(c[i].second, 127);
            ++fillers;
            continue;
        }
        EXPECT_NE(c[i].second, previous) << "servo 2 resent at command " << i;
        previous = c[i].second;
        at255 += previous == 255;
    }
    EXPECT_EQ(at255, 1);
    EXPECT_GT(fillers, 10);
    EXPECT_EQ(c.back(), std::make_pair(1, 255));
}

TEST(generateSelectionStream, StreamLengthFollowsSlotCount)
{
    // All eight servos moving for 300 s at 9600 baud: 96000 slots per move.
    std::vector<Col> cols;
    for (int k = 0; k < 3; ++k) {
        Col c = col(k < 2 ? "1" : "0", "30000");
        for (int r = 0; r < 8; ++r)
            c.pos[r] = std::to_string(k % 2 ? 250 - r : r);
        cols.push_back(c);
    }
    cols[1].in = "2";
    EditorState s;
    s.robot.baudRate = 9600;
    generateSelectionStream(s, blockText(cols), 3);
    EXPECT_EQ(s.vars.outputStream.size(), 2u * 96000 * 3);
}

TEST(generateSelectionStream, ProgressFollowsMoveStartsAndEndsAt0)
{
    std::vector<Col> cols{col("1", "10"), col("3", "5"), col("0", "5"), col("2", "10"), col("0", "")};
    EditorState s;
    std::vector<double> seen;
    s.onWorkProgress = [&] { seen.push_back(s.view.progress); };
    generateSelectionStream(s, blockText(cols), 5);
    EXPECT_EQ(seen, (std::vector<double>{20, 40, 80}));
    EXPECT_EQ(s.view.progress, 0);
}

struct FailureCase {
    const char* name;
    std::vector<Col> cols;
    int baud;
    StreamError::Kind kind;
    int col;
    std::size_t keptBytes; // what the stream holds after the failure
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class GenerationFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(GenerationFailures, ThrowsAndKeepsOnlyEarlierMoves)
{
    const FailureCase& c = GetParam();
    EditorState s;
    s.robot.baudRate = static_cast<std::int16_t>(c.baud);
    s.vars.outputStream = "stale";
    try {
        generateSelectionStream(s, blockText(c.cols), static_cast<int>(c.cols.size()));
        FAIL() << "no error";
    } catch (const StreamError& e) {
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.col, c.col);
        EXPECT_NE(std::string(e.what()), "");
    }
    EXPECT_EQ(s.vars.outputStream.size(), c.keptBytes);
    EXPECT_EQ(s.view.progress, 0);
}

const FailureCase kFailures[] = {
    // 30000 + 2768 does not fit 16 bits; the code-1 move before it stays.
    {"Code3TimeSum",
     {col("1", "10", {{1, 100}}), col("3", "30000", {{1, 104}}), col("0", "2768"), col("0", "")},
     2400,
     StreamError::Kind::MoveTooLong,
     2,
     24},
    // 10240 hundredths at 9600 baud are 32768 slots.
    {"Code3SlotCount",
     {col("3", "5000", {{1, 100}}), col("0", "5240"), col("0", "")},
     9600,
     StreamError::Kind::MoveTooLong,
     1,
     0},
    {"Code3WithoutEnd", {col("1", "10"), col("3", "10"), col("0", "")}, 2400, StreamError::Kind::NoEndStep, 2, 24},
    // Two long moves of 96000 slots, both kept whole before the failure is
    // passed on.
    {"Code3WithoutEndAfterLongMoves",
     {col("1", "30000", {{1, 10}, {5, 200}}), col("1", "30000", {{1, 240}, {5, 20}}), col("3", "10", {{1, 10}, {5, 200}}),
      col("0", "")},
     9600,
     StreamError::Kind::NoEndStep,
     3,
     2 * 96000 * 3},
};

INSTANTIATE_TEST_SUITE_P(Failures, GenerationFailures, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(generateSelectionStream, NotANumberCellFails)
{
    std::vector<Col> cols{col("1", "10"), col("0", "")};
    cols[1].pos[2] = "1.2.3";
    EditorState s;
    EXPECT_THROW(generateSelectionStream(s, blockText(cols), 2), StreamError);
    cols[1].pos[2] = "-5"; // "0-5" is no number
    try {
        generateSelectionStream(s, blockText(cols), 2);
        FAIL();
    } catch (const StreamError& e) {
        EXPECT_EQ(e.kind, StreamError::Kind::NotANumber);
        EXPECT_EQ(e.col, 2);
    }
}

TEST(generateSelectionStream, MoreThan500ColumnsFail)
{
    std::vector<Col> cols(501, col("1", "1"));
    EditorState s;
    s.robot.baudRate = 2400;
    try {
        generateSelectionStream(s, blockText(cols), 501);
        FAIL();
    } catch (const StreamError& e) {
        EXPECT_EQ(e.kind, StreamError::Kind::TooManySteps);
    }
    EXPECT_TRUE(s.vars.outputStream.empty());

    // 500 columns are fine.
    cols.pop_back();
    cols.back().in = "0";
    generateSelectionStream(s, blockText(cols), 500);
    EXPECT_EQ(s.vars.outputStream.size(), 499u * 3);
}

TEST(generateSelectionStream, Code3SlotCountAtTheLimitWorks)
{
    // 10239 hundredths at 9600 baud: 32764.8 rounds to 32765 slots.
    const std::vector<Col> cols{col("3", "5000", {{1, 100}}), col("0", "5239", {{1, 200}}), col("0", "", {{1, 100}})};
    EditorState s;
    generateSelectionStream(s, blockText(cols), 3);
    EXPECT_EQ(s.vars.outputStream.size(), 32765u * 3);
}

} // namespace
} // namespace kalvor::test
