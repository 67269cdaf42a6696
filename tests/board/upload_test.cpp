#include <gtest/gtest.h>

#include <deque>

#include "board/board_frames.h"
#include "board/board_session.h"
#include "robot/robot.h"

using namespace kalvor;
using namespace kalvor::board;

namespace {

// A board that keeps shows as our firmware does, answering at once, with
// faults to order.
class ScriptedBoard : public BoardPort {
public:
    bool silent = false;
    bool flashShow = false;
    int capacity = 44;
    int damageAnswersAt = -1; // the answer to the data block at this offset is damaged once
    bool damageStored = false; // the commit finds the show damaged
    std::vector<std::uint8_t> stored;
    std::vector<std::uint8_t> pending;
    std::vector<char> requests; // the letters received, in order

    bool write(const std::string& bytes) override
    {
        in_.append(bytes);
        for (;;) {
            const auto at = in_.find("\xFF\xF0\x4B");
            if (at == std::string::npos || in_.size() < at + 5)
                return true;
            const std::size_t length = static_cast<std::uint8_t>(in_[at + 4]);
            if (in_.size() < at + 7 + length)
                return true;
            const auto type = static_cast<std::uint8_t>(in_[at + 3]);
            std::vector<std::uint8_t> p(in_.begin() + static_cast<std::ptrdiff_t>(at + 5),
                                        in_.begin() + static_cast<std::ptrdiff_t>(at + 5 + length));
            in_.erase(0, at + 7 + length);
            requests.push_back(static_cast<char>(type));
            if (!silent)
                answer(type, p);
        }
    }

    int read(char* buffer, std::size_t size, int) override
    {
        const std::size_t n = std::min(size, out_.size());
        std::copy(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(n), buffer);
        out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(n));
        return static_cast<int>(n);
    }

private:
    void send(std::uint8_t type, const std::vector<std::uint8_t>& payload, bool damaged = false)
    {
        std::string a = encodeAnswer(type, payload);
        if (damaged)
            a[a.size() - 1] ^= 0x55;
        out_.insert(out_.end(), a.begin(), a.end());
    }

    void answer(std::uint8_t type, const std::vector<std::uint8_t>& p)
    {
        const int steps = stored.empty() ? 0 : stored[6] | stored[7] << 8;
        switch (type) {
        case kInfo:
            send('i', {2, 1, 1, 96, static_cast<std::uint8_t>(flashShow ? 2 : stored.empty() ? 0 : 1),
                       static_cast<std::uint8_t>(steps), 0, static_cast<std::uint8_t>(capacity), 0, 0});
            break;
        case kBegin:
            pending.assign(static_cast<std::size_t>(p[0] | p[1] << 8), 0xFF);
            send('b', {0});
            break;
        case kData: {
            const std::size_t at = static_cast<std::size_t>(p[0] | p[1] << 8);
            std::copy(p.begin() + 2, p.end(), pending.begin() + static_cast<std::ptrdiff_t>(at));
            const bool damage = static_cast<int>(at) == damageAnswersAt;
            damageAnswersAt = damage ? -1 : damageAnswersAt;
            send('d', {p[0], p[1], 0}, damage);
            break;
        }
        case kCommit:
            if (damageStored) {
                send('c', {4});
            } else {
                stored = pending;
                stored[1] = 7; // the board's own count of uploads
                send('c', {0});
            }
            break;
        case kRead: {
            const std::size_t at = static_cast<std::size_t>(p[0] | p[1] << 8);
            std::vector<std::uint8_t> a{p[0], p[1]};
            a.insert(a.end(), stored.begin() + static_cast<std::ptrdiff_t>(at),
                     stored.begin() + static_cast<std::ptrdiff_t>(std::min(stored.size(), at + p[2])));
            send('r', a);
            break;
        }
        default: send('u', {type});
        }
    }

    std::string in_;
    std::deque<char> out_;
};

ShowImage showOf(int steps)
{
    std::string block;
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
    expected[1] = 7;
    EXPECT_EQ(board.stored, expected);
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
        const auto before = board.stored;
        std::string why;
        EXPECT_FALSE(uploadShow(board, showOf(c.steps), &why, {}, kQuick)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        EXPECT_EQ(board.stored, before) << c.name;
        ASSERT_FALSE(board.requests.empty()) << c.name;
        EXPECT_EQ(board.requests.back(), c.lastRequest[0]) << c.name;
    }
}

TEST(Probe, ReadsVersionBaudAndShow)
{
    ScriptedBoard board;
    board.stored = {0x4B, 0, 0, 0, 1, 0, 12, 0};
    std::string why;
    const auto info = probeBoard(board, &why, kQuick);
    ASSERT_TRUE(info) << why;
    EXPECT_EQ(describe(*info), "Kalvor firmware 2.1, 9600 baud, a show of 12 steps stored");
    board.silent = true;
    EXPECT_FALSE(probeBoard(board, &why, kQuick));
}
