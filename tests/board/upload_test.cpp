/*
 * Drives uploadShow and probeBoard against a ScriptedBoard with short timing. A full upload must
 * store the image, resend a block whose answer was damaged, report progress up to the image size
 * and read the show back. Each refusal must give its reason, leave the older show untouched and
 * name the last request the board saw.
 */
#include <gtest/gtest.h>


#include "board/board_frames.h"
#include "board/board_session.h"
#include "robot/robot.h"
#include "support/scripted_board.h"

using namespace kalvor;
using namespace kalvor::board;
using kalvor::test::ScriptedBoard;

namespace {

ShowImage showOf(int steps)
{
    std::string block;
    // Row 1 sets code 1 for every step and row 2 sets dT 25. Every other row takes (c * 37 + r) %
    // 256, which stays in 0..255 and differs from step to step.
    for (int r = 1; r <= 11; ++r) {
        if (r > 1)
            block += '\r';
        for (int c = 1; c <= steps; ++c) {
            if (c > 1)
                block += '\t';
            block += r == 1 ? "1" : r == 2 ? "25" : std::to_string((c * 37 + r) % 256);
        }
    }
    ShowImage show;
    std::string why;
    EXPECT_TRUE(buildShowFromBlock(block, steps, Robot{}, {}, show, &why)) << why;
    return show;
}

const SessionTiming kQuick{20, 3};

} // namespace

TEST(Upload, StoresEveryBlockThenReadsTheShowBack)
{
    ScriptedBoard board;
    board.damageAnswersAt = 64; // a lost answer: the block is sent again
    const ShowImage show = showOf(30);
    std::vector<std::size_t> progress;
    std::string why;
    ASSERT_TRUE(uploadShow(board, show, &why, [&](std::size_t done, std::size_t) { progress.push_back(done); },
                           kQuick))
        << why;
    std::vector<std::uint8_t> expected = show.bytes;
    // After the upload the board holds 7 in byte 1; every other byte must match the built image.
    expected[1] = 7;
    EXPECT_EQ(board.stored, expected);
    // The 30-step show goes out in 11 'D' blocks, one of them twice because of the damaged answer,
    // and is read back with 11 'R' requests.
    EXPECT_EQ(std::count(board.requests.begin(), board.requests.end(), 'D'), 12); // 11 blocks, one twice
    EXPECT_EQ(progress.back(), show.bytes.size());
    EXPECT_EQ(std::count(board.requests.begin(), board.requests.end(), 'R'), 11);
}

TEST(Upload, RefusalsSayWhyAndChangeNothing)
{
    struct Case {
        const char* name;
        void (*setUp)(ScriptedBoard&);
        int steps;
        const char* reason;
        const char* lastRequest; // what the board saw last
    };
    const Case cases[] = {
        {"no firmware of ours", [](ScriptedBoard& b) { b.silent = true; }, 5,
         "no answer from Kalvor firmware that keeps shows; nothing was changed", "I"},
        {"too many steps", [](ScriptedBoard&) {}, 45, "the show has 45 steps; the board keeps at most 44", "I"},
        {"a show in flash", [](ScriptedBoard& b) { b.flashShow = true; }, 5, "built into its flash", "I"},
        {"damaged in the board", [](ScriptedBoard& b) { b.damageStored = true; }, 5,
         "the board found the stored show damaged; its previous show is kept", "C"},
    };
    for (const Case& c : cases) {
        ScriptedBoard board;
        board.stored = {0x4B, 0, 0, 0, 1, 0, 1, 0}; // an older show
        c.setUp(board);
        // Copied before the call, so the comparison below shows that a refusal left the older show
        // as it was.
        const auto before = board.stored;
        std::string why;
        EXPECT_FALSE(uploadShow(board, showOf(c.steps), &why, {}, kQuick)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        EXPECT_EQ(board.stored, before) << c.name;
        ASSERT_FALSE(board.requests.empty()) << c.name;
        // Three refusals stop after 'I'; only the damaged show gets as far as 'C'.
        EXPECT_EQ(board.requests.back(), c.lastRequest[0]) << c.name;
    }
}

TEST(Probe, ReadsVersionBaudAndShow)
{
    ScriptedBoard board;
    // The word at offset 6 is 12, which the description reports as the stored step count.
    board.stored = {0x4B, 0, 0, 0, 1, 0, 12, 0};
    std::string why;
    const auto info = probeBoard(board, &why, kQuick);
    ASSERT_TRUE(info) << why;
    EXPECT_EQ(describe(*info), "Kalvor firmware 2.1, 9600 baud, a show of 12 steps stored");
    board.silent = true;
    EXPECT_FALSE(probeBoard(board, &why, kQuick));
}
