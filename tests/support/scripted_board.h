/*
 * Stands in for a board for the board session code. ScriptedBoard receives bytes through write,
 * cuts them into request frames and queues encoded answers that read hands back. An upload goes
 * through begin, data and commit, filling pending and then stored; info and read report on stored.
 * Public fields such as silent, damageAnswersAt and damageStored inject faults. PtyBoard runs the
 * same board behind a pseudo-terminal on its own thread, passing each chunk read from the master
 * side to write and copying back every queued answer.
 */
#pragma once
// A board that keeps shows as our firmware does, answering at once, with
// faults to order; and the same board on the far end of a pseudo-terminal.
#include <pty.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/board_frames.h"
#include "board/board_session.h"

namespace kalvor::test {

using namespace kalvor::board;

// A board that keeps shows as our firmware does, answering at once, with
// faults to order.
class ScriptedBoard : public BoardPort {
public:
    // Only PtyBoard::serve takes this lock; direct calls to write and read do not.
    std::mutex lock; // for the pty runner
    bool silent = false;
    bool flashShow = false;
    int capacity = 44;
    int damageAnswersAt = -1; // the answer to the data block at this offset is damaged once
    bool damageStored = false; // the commit finds the show damaged
    std::vector<std::uint8_t> stored;
    std::vector<std::uint8_t> pending;
    std::vector<char> requests; // the letters received, in order

    // Bytes pile up in in_ across calls, so a frame split over several writes is handled once it
    // is complete. A frame has the header at at, its type at +3, the payload length at +4, the
    // payload, then two bytes that are not examined: 7 + length bytes in all, e.g. 11 for a 4-byte
    // payload.
    bool write(const std::string& bytes) override
    {
        in_.append(bytes);
        for (;;) {
            const auto at = in_.find("\xFF\xF0\x4B");
            // An incomplete frame stays buffered for the next write; write itself never reports
            // failure.
            if (at == std::string::npos || in_.size() < at + 5)
                return true;
            const std::size_t length = static_cast<std::uint8_t>(in_[at + 4]);
            if (in_.size() < at + 7 + length)
                return true;
            const auto type = static_cast<std::uint8_t>(in_[at + 3]);
            std::vector<std::uint8_t> p(in_.begin() + static_cast<std::ptrdiff_t>(at + 5),
                                        in_.begin() + static_cast<std::ptrdiff_t>(at + 5 + length));
            // Any bytes before the header are dropped together with the frame.
            in_.erase(0, at + 7 + length);
            requests.push_back(static_cast<char>(type));
            if (!silent)
                answer(type, p);
        }
    }

    // The timeout is ignored; when no answer is queued the call returns 0 at once.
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
        // XOR with 0x55 always changes the last byte of the encoded answer.
        if (damaged)
            a[a.size() - 1] ^= 0x55;
        out_.insert(out_.end(), a.begin(), a.end());
    }

    void answer(std::uint8_t type, const std::vector<std::uint8_t>& p)
    {
        // The step count is stored bytes 6 and 7, little-endian; it is 0 while nothing is stored.
        const int steps = stored.empty() ? 0 : stored[6] | stored[7] << 8;
        switch (type) {
        case kInfo:
            // The fifth byte is 2 when flashShow is set, otherwise 1 if a show is stored and 0 if
            // not; only the low byte of the step count is sent.
            send('i', {2, 1, 1, 96, static_cast<std::uint8_t>(flashShow ? 2 : stored.empty() ? 0 : 1),
                       static_cast<std::uint8_t>(steps), 0, static_cast<std::uint8_t>(capacity), 0, 0});
            break;
        case kBegin:
            // The size is the first two payload bytes, little-endian, and pending starts filled
            // with 0xFF.
            pending.assign(static_cast<std::size_t>(p[0] | p[1] << 8), 0xFF);
            send('b', {0});
            break;
        case kData: {
            const std::size_t at = static_cast<std::size_t>(p[0] | p[1] << 8);
            // The bytes after the 2-byte offset are copied into pending at that offset.
            std::copy(p.begin() + 2, p.end(), pending.begin() + static_cast<std::ptrdiff_t>(at));
            const bool damage = static_cast<int>(at) == damageAnswersAt;
            // The damage is used up on first match, so a resend of the same block gets a good
            // answer.
            damageAnswersAt = damage ? -1 : damageAnswersAt;
            send('d', {p[0], p[1], 0}, damage);
            break;
        }
        case kCommit:
            if (damageStored) {
                send('c', {4});
            } else {
                stored = pending;
                // Overwrites byte 1 of the committed copy, so stored differs from what was
                // uploaded there.
                stored[1] = 7; // the board's own count of uploads
                send('c', {0});
            }
            break;
        case kRead: {
            const std::size_t at = static_cast<std::size_t>(p[0] | p[1] << 8);
            // The answer is clamped to the stored bytes that remain: with 10 stored, offset 8 and
            // 4 requested, 2 data bytes come back; an offset past the end gives none.
            std::vector<std::uint8_t> a(2 + std::min<std::size_t>(p[2], stored.size() - std::min(at, stored.size())));
            a[0] = p[0];
            a[1] = p[1];
            std::copy_n(stored.begin() + static_cast<std::ptrdiff_t>(std::min(at, stored.size())), a.size() - 2,
                        a.begin() + 2);
            send('r', a);
            break;
        }
        // Any other type is answered with 'u' carrying the type back.
        default: send('u', {type});
        }
    }

    std::string in_;
    std::deque<char> out_;
};

// The scripted board behind a pseudo-terminal: devicePath() is what a
// program opens.
class PtyBoard {
public:
    ScriptedBoard board;

    PtyBoard()
    {
        char name[256];
        termios raw{};
        cfmakeraw(&raw);
        // Raw mode lets bytes pass unchanged. If openpty fails, the path stays empty and no thread
        // starts.
        if (openpty(&master_, &slave_, name, &raw, nullptr) == 0) {
            path_ = name;
            thread_ = std::thread([this] { serve(); });
        }
    }
    ~PtyBoard()
    {
        // serve polls with a 20 ms timeout, so it sees stop_ within about that time and the join
        // returns.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(master_);
        ::close(slave_);
    }
    const std::string& devicePath() const { return path_; }

private:
    void serve()
    {
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buf[256];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                continue;
            std::lock_guard<std::mutex> hold(board.lock);
            board.write(std::string(buf, static_cast<std::size_t>(n)));
            char out[512];
            // Drains every queued answer before the next read, so a reply is never left waiting
            // behind new input.
            for (int got; (got = board.read(out, sizeof out, 0)) > 0;)
                (void)!::write(master_, out, static_cast<std::size_t>(got));
        }
    }

    int master_ = -1, slave_ = -1;
    std::string path_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace kalvor::test
