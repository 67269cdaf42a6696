/*
 * Checks how buildShowFromBlock turns the editor's block into the image the board reads: header
 * fields, step layout and the CRC over everything after the first four bytes, and the reasons it
 * gives for blocks it refuses. Also checks parseLoops, and the answer reader that finds frames
 * among noise and in pieces.
 */
#include <gtest/gtest.h>

#include "board/board_frames.h"
#include "board/show_image.h"
#include "robot/robot.h"

using namespace kalvor;
using namespace kalvor::board;

namespace {

// Three steps: a 2-point move of servo 1 then a speed-constant move.
const char* kBlock = "2\t1\t1\r50\t120\t0\r0\t0\t0\r10\t200\t30\r127\t127\t127\r0\t0\t0\r0\t0\t0\r"
                     "0\t0\t0\r0\t0\t0\r0\t0\t0\r255\t254\t253";

// Little-endian 16-bit word: the low byte comes first.
unsigned word(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

} // namespace

TEST(ShowImage, LaysOutHeaderStepsAndChecksumAsTheBoardReadsThem)
{
    Robot robot;
    for (int i = 0; i < 8; ++i)
        robot.servo(i).home = static_cast<std::int16_t>(100 + i);
    ShowOptions options;
    options.autostart = true;
    options.loops = 0;
    options.pauseMs = 1500;
    options.endHome = true;
    ShowImage show;
    std::string why;
    // The block holds rows separated by '\r' and steps separated by '\t'. Row 1 gives each step's
    // code, row 2 its dT in hundredths, and rows 4 to 11 give servos 1 to 8.
    ASSERT_TRUE(buildShowFromBlock(kBlock, 3, robot, options, show, &why)) << why;
    const auto& b = show.bytes;
    ASSERT_EQ(b.size(), kHeaderSize + 3 * kStepSize);
    EXPECT_EQ(b[0], 0x4B);
    EXPECT_EQ(b[4], 1);
    // Each of the two options sets one bit, giving 3.
    EXPECT_EQ(b[5], 3); // autostart, end at home
    EXPECT_EQ(word(b, 6), 3u);
    EXPECT_EQ(word(b, 8), 0u); // for ever
    EXPECT_EQ(word(b, 10), 1500u);
    // Bytes 12 to 19 hold the eight home positions, 100 to 107 as set above.
    EXPECT_EQ(b[12], 100);
    EXPECT_EQ(b[19], 107);
    // Step 2: code 1, 1.20 s, servo 1 at 200, servo 8 at 254.
    const std::size_t step2 = kHeaderSize + kStepSize;
    EXPECT_EQ(b[step2], 1);
    // Row 2's 120 is stored as the word 120, which is 1.20 s; the servo bytes follow from offset
    // 3, so servo 8 sits at offset 10.
    EXPECT_EQ(word(b, step2 + 1), 120u);
    EXPECT_EQ(b[step2 + 3], 200);
    EXPECT_EQ(b[step2 + 10], 254);
    // The CRC is stored high byte first in bytes 2 and 3 and covers every byte from offset 4 to
    // the end.
    EXPECT_EQ(crc16(b.data() + 4, b.size() - 4), b[2] << 8 | b[3]);
    // Matches the upload refusal "the board keeps at most 44".
    EXPECT_EQ(kEepromStepCapacity, 44);
}

TEST(ShowImage, RefusesWhatTheBoardCouldNotPlayAsTheEditorDoes)
{
    struct Case {
        const char* name;
        std::string block;
        int steps;
        const char* reason;
    };
    const Case cases[] = {
        {"position beyond 255", "1\t1\r10\t10\r0\t0\r300\t0", 2, "step 1 has servo 1 at 300, outside 0..255"},
        {"3-point move without its end", "1\t3\t1\r10\t10\t10\r0\t0\t0\r1\t2\t3", 3, "step 2"},
        {"not a number", "1\tx\r10\t10", 2, "step 2 has a value that is not a number: \"x\" in row 1 (In)"},
        {"no steps", "", 0, "the sequence has no steps"},
    };
    for (const Case& c : cases) {
        ShowImage show;
        std::string why;
        EXPECT_FALSE(buildShowFromBlock(c.block, c.steps, Robot{}, {}, show, &why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
}

TEST(ShowImage, LoopCounts)
{
    int loops = -1;
    // "forever" maps to 0, the same value the header stores for endless looping.
    EXPECT_TRUE(parseLoops("forever", loops));
    EXPECT_EQ(loops, 0);
    EXPECT_TRUE(parseLoops("3", loops));
    EXPECT_EQ(loops, 3);
    // The accepted range is 1 to 65535; trailing characters and other capitalisations are refused.
    for (const char* bad : {"0", "-1", "65536", "3x", "", "Forever"})
        EXPECT_FALSE(parseLoops(bad, loops)) << bad;
}

TEST(BoardFrames, AnswersAreFoundAmongOtherBytesAndInPieces)
{
    const std::string good = encodeAnswer('d', {0x20, 0x00, 0x00});
    std::string damaged = encodeAnswer('c', {0});
    damaged[4] ^= 1;
    const std::string line = std::string("\xF0\x12 noise") + damaged + good + encodeAnswer('i', {});
    AnswerReader reader;
    std::vector<Frame> frames;
    // Feeding one byte at a time makes the reader assemble frames split across reads. The leading
    // noise and the frame with one bit flipped are skipped, so only 'd' and 'i' come out.
    for (char byte : line) { // one byte at a time
        reader.feed(&byte, 1);
        while (auto f = reader.next())
            frames.push_back(*f);
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].type, 'd');
    EXPECT_EQ(frames[0].payload, (std::vector<std::uint8_t>{0x20, 0x00, 0x00}));
    EXPECT_EQ(frames[1].type, 'i');
    // A request is the answer's shape after a sync byte, which no command of
    // ours is followed by with 0xF0.
    const std::string request = encodeRequest('I');
    EXPECT_EQ(request.substr(0, 3), std::string("\xFF\xF0\x4B", 3));
    // After the 0xFF sync byte, a request is byte for byte an answer of the same type.
    EXPECT_EQ(request.substr(1), encodeAnswer('I', {}));
}
