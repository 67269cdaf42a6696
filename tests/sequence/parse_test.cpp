/*
 * Tests parseGridBlock and cellsNotNumbers. parseGridBlock reads a block of tabs and CRs into
 * StepNumbers, indexed by (step, row). cellsNotNumbers lists the cells that the parse would
 * refuse. The fixture marks every slot of steps 1 to 500 and rows 1 to 11 with -1, so each test
 * can tell which cells a parse wrote and which it left alone. Each cell must come out as
 * readCellInt16 reads it alone, with halves rounded to even.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "sequence/numbers.h"
#include "sequence/step_numbers.h"

using namespace kalvor;

namespace {
struct Parse : ::testing::Test {
    StepNumbers pb;
    void SetUp() override
    {
        for (int k = 1; k <= 500; ++k)
            for (int r = 1; r <= 11; ++r)
                pb(k, r) = -1; // marks what a parse did not reach
    }
};
} // namespace

TEST_F(Parse, EmptyTextStoresOneZero)
{
    parseGridBlock("", pb);
    EXPECT_EQ(pb(1, 1), 0);
    // The neighbouring slots stay at -1, so an empty block writes nothing beyond (1,1).
    EXPECT_EQ(pb(2, 1), -1);
    EXPECT_EQ(pb(1, 2), -1);
}

TEST_F(Parse, CellsRoundHalvesToEvenAndEmptyIsZero)
{
    // Row 1 gives 1, 0 for the empty cell and 2 for 2.5; row 2 gives 2 for 1.5 and 4 for 3.5.
    parseGridBlock("1\t\t2.5\r1.5\t3.5", pb);
    EXPECT_EQ(pb(1, 1), 1);
    EXPECT_EQ(pb(2, 1), 0);
    EXPECT_EQ(pb(3, 1), 2);
    EXPECT_EQ(pb(1, 2), 2);
    EXPECT_EQ(pb(2, 2), 4);
}

// Every cell lands as reading it on its own gives, whatever its digits.
TEST_F(Parse, CellsReadAsOnTheirOwn)
{
    const std::vector<std::string> texts = {
        "",   "0",   "7",       "00042", "32767", "000000000032767", "0000000000000000000000001", "2.5", "3.5",
        ".5", "12.", "32766.5", "255",   "100",
    };
    std::mt19937 rng(5);
    std::uniform_int_distribution<std::size_t> pick(0, texts.size() - 1);
    for (int round = 0; round < 50; ++round) {
        std::string block;
        std::string cell[12][21];
        for (int r = 1; r <= 11; ++r)
            for (int k = 1; k <= 20; ++k) {
                cell[r][k] = texts[pick(rng)];
                // Tabs join the 20 steps of a row and CRs join the 11 rows, with nothing after the
                // last cell.
                block += cell[r][k] + (k < 20 ? "\t" : r < 11 ? "\r" : "");
            }
        parseGridBlock(block, pb);
        for (int r = 1; r <= 11; ++r)
            for (int k = 1; k <= 20; ++k)
                ASSERT_EQ(std::optional<std::int16_t>(pb(k, r)), readCellInt16(cell[r][k])) << '"' << cell[r][k] << '"';
    }
}

TEST_F(Parse, AtMostElevenRowsAreRead)
{
    std::string block;
    for (int r = 1; r <= 13; ++r)
        block += std::to_string(r) + (r < 13 ? "\r" : "");
    // Thirteen lines are given, and rows 1 to 11 of step 1 each take their own line number.
    parseGridBlock(block, pb);
    for (int r = 1; r <= 11; ++r)
        EXPECT_EQ(pb(1, r), r);
}

TEST_F(Parse, TrailingCrAddsAnEmptyRowAndKeepsTheRest)
{
    pb(2, 4) = 77;
    // The closing CR makes a fourth, empty line, so (1,4) becomes 0, while step 2 is never reached
    // and keeps 77.
    parseGridBlock("1\r2\r3\r", pb);
    EXPECT_EQ(pb(1, 3), 3);
    EXPECT_EQ(pb(1, 4), 0);
    EXPECT_EQ(pb(2, 4), 77);
}

TEST_F(Parse, FailuresKeepWhatWasStored)
{
    struct Case {
        std::string block;
        GridBlockError::Kind kind;
        int col, row;
        int firstCell; // stored before the failure
    };
    // Row 1 has 501 cells holding k % 100, and the index error comes at cell 501, beyond the 500
    // steps.
    std::string wide;
    for (int k = 1; k <= 501; ++k)
        wide += std::to_string(k % 100) + (k < 501 ? "\t" : "");
    const std::vector<Case> cases = {
        {"5\t40000", GridBlockError::Kind::Conversion, 2, 1, 5},
        {"5\r-5", GridBlockError::Kind::Conversion, 1, 2, 5},
        {"5\t1.2.3", GridBlockError::Kind::Conversion, 2, 1, 5},
        {"5\t32768", GridBlockError::Kind::Conversion, 2, 1, 5},
        {"5\t999999999", GridBlockError::Kind::Conversion, 2, 1, 5},
        {"5\t4294967296", GridBlockError::Kind::Conversion, 2, 1, 5}, // 2^32
        {"5\t00000000000032768", GridBlockError::Kind::Conversion, 2, 1, 5},
        {"5\t12 ", GridBlockError::Kind::Conversion, 2, 1, 5},
        {wide, GridBlockError::Kind::Index, 501, 1, 1},
    };
    for (const auto& c : cases) {
        // SetUp runs again so each case starts from the -1 marks.
        SetUp();
        try {
            parseGridBlock(c.block, pb);
            ADD_FAILURE() << "no error for " << c.block.substr(0, 20);
        } catch (const GridBlockError& e) {
            EXPECT_EQ(e.kind, c.kind);
            EXPECT_EQ(e.col, c.col);
            EXPECT_EQ(e.row, c.row);
        }
        // Cells parsed before the failing one stay stored, so the first cell holds 5 or, for the
        // wide row, 1.
        EXPECT_EQ(pb(1, 1), c.firstCell);
    }
    // The 501st cell fails only after cells 1..500 are stored.
    EXPECT_EQ(pb(500, 1), 0); // 500 % 100
    EXPECT_EQ(pb(499, 1), 99);
}

// The check made when a file opens reads each cell as the parse does: it
// finds a cell exactly when the parse fails on one, the parse's cell first,
// and goes on past it to every other.
TEST_F(Parse, CellsNotNumbersAreTheCellsTheParseRefuses)
{
    const struct {
        std::string block;
        std::vector<std::array<int, 2>> found; // (step, row)
    } cases[] = {
        {"1\t2\r3.5\t\r\r127", {}},
        {"5\t32768\r1..2\t32767.5", {{2, 1}, {1, 2}, {2, 2}}},
        {"1\r\n10\r\n\r\n127", {{1, 2}, {1, 3}, {1, 4}}},
        {"0\r\r1.5E+07\t-5\r" + std::string(400, '9'), {{1, 3}, {2, 3}, {1, 4}}},
        {"12 \t1.2.3\r\r\r\r\r\r\r\r\r\r\rx", {{1, 1}, {2, 1}}}, // a 12th row is never read
    };
    for (const auto& c : cases) {
        // Positions are (step, row) in reading order. In the CR LF case each line after the first
        // begins with \n and is refused.
        const auto found = cellsNotNumbers(c.block);
        std::vector<std::array<int, 2>> where;
        for (const auto& e : found)
            where.push_back({e.col, e.row});
        EXPECT_EQ(where, c.found) << c.block.substr(0, 30);
        // Each case gets a fresh buffer. The parse must throw exactly when cells were found, and
        // its error text must match that of the first cell found.
        StepNumbers buffer;
        try {
            parseGridBlock(c.block, buffer);
            EXPECT_TRUE(found.empty()) << c.block.substr(0, 30);
        } catch (const GridBlockError& e) {
            ASSERT_FALSE(found.empty()) << c.block.substr(0, 30);
            EXPECT_EQ(notANumberText(e), notANumberText(found.front()));
        }
    }
}
