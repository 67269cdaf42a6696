/*
 * Runs the board's request-and-answer exchanges over a BoardPort: probing the firmware and
 * uploading a show. Exchange sends one encoded request, then reads into an AnswerReader until the
 * matching lower-case answer arrives. It sends again after a bad-frame answer or a timeout, up to
 * the set number of tries. probeBoard decodes the info answer into a BoardInfo. uploadShow probes
 * first, refuses what the board cannot keep, then sends begin, 32-byte data blocks and commit, and
 * reads the whole show back. Each failure is reported with whether the board's previous show is
 * kept.
 */
#include "board/board_session.h"

#include <algorithm>
#include <chrono>

#include "board/board_frames.h"

namespace kalvor::board {

namespace {

// Stores why in *error when the caller gave a pointer, and returns false so callers can return the
// call directly.
bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

// One request and its answer: the answer's letter is the request's in lower
// case. Sent again after a bad-frame answer or silence.
class Exchange {
public:
    Exchange(BoardPort& port, const SessionTiming& timing) : port_(port), timing_(timing) {}

    std::optional<Frame> ask(std::uint8_t type, const std::vector<std::uint8_t>& payload, std::string* error)
    {
        const std::string request = encodeRequest(type, payload);
        // Setting bit 5 lowers an ASCII capital, so 'I' (0x49) waits for 'i' (0x69).
        const auto wanted = static_cast<std::uint8_t>(type | 0x20);
        for (int attempt = 0; attempt < timing_.tries; ++attempt) {
            if (!port_.write(request)) {
                fail(error, "the line failed");
                return std::nullopt;
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timing_.answerMs);
            for (;;) {
                // Answers of any other type are taken out of the reader and dropped. The reader is
                // a member, so bytes left over after one answer carry over to the next ask on the
                // same Exchange.
                while (auto frame = reader_.next()) {
                    if (frame->type == wanted)
                        return frame;
                    // The board could not read the request, so the goto leaves the wait and sends
                    // again at once instead of waiting out the deadline; this still uses up one
                    // try.
                    if (frame->type == kBadFrameAnswer)
                        goto again;
                }
                // The time left is worked out again after every read, so one send waits at most
                // answerMs in total, however many partial reads arrive.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count();
                if (left <= 0)
                    break;
                char buf[256];
                // A return of 0 means a timeout or an interrupted wait; the loop then checks the
                // deadline again.
                const int n = port_.read(buf, sizeof buf, static_cast<int>(left));
                if (n < 0) {
                    fail(error, "the line failed");
                    return std::nullopt;
                }
                reader_.feed(buf, static_cast<std::size_t>(n));
            }
        again:;
        }
        // Reached after every send went without a matching answer. probeBoard replaces this
        // message with its own.
        fail(error, "no answer");
        return std::nullopt;
    }

private:
    BoardPort& port_;
    SessionTiming timing_;
    AnswerReader reader_;
};

std::vector<std::uint8_t> word(std::size_t v)
{
    // Two bytes, low byte first: 300 becomes {0x2C, 0x01}.
    return {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF)};
}

std::string statusText(std::uint8_t status)
{
    // A status byte outside the five known values falls through the switch to the general refusal.
    switch (static_cast<StoreStatus>(status)) {
    case StoreStatus::Ok: return "stored";
    case StoreStatus::TooLarge: return "the show is too large for the board";
    case StoreStatus::FlashShow:
        return "the board plays a show built into its flash; flash the firmware without a show to send shows "
               "over the line";
    case StoreStatus::NotStarted: return "the board lost the upload";
    case StoreStatus::BadChecksum: return "the board found the stored show damaged";
    }
    return "the board refused the show";
}

} // namespace

std::string describe(const BoardInfo& info)
{
    std::string s = "Kalvor firmware " + std::to_string(info.versionMajor) + "." + std::to_string(info.versionMinor) +
                    ", " + std::to_string(info.baud) + " baud, ";
    switch (info.source) {
    case ShowSource::None: s += "no show stored"; break;
    case ShowSource::Eeprom: s += "a show of " + std::to_string(info.steps) + " steps stored"; break;
    case ShowSource::Flash: s += "a show of " + std::to_string(info.steps) + " steps in flash"; break;
    }
    if (info.playing)
        s += ", playing";
    return s;
}

std::optional<BoardInfo> probeBoard(BoardPort& port, std::string* error, const SessionTiming& timing)
{
    Exchange exchange(port, timing);
    const auto answer = exchange.ask(kInfo, {}, error);
    if (!answer) {
        fail(error, "no answer from Kalvor firmware that keeps shows");
        return std::nullopt;
    }
    // Info payload: major, minor, protocol, baud/100, show source, steps (low byte first), EEPROM
    // capacity in steps (low byte first), playing flag. Bytes after the tenth are ignored.
    const auto& p = answer->payload;
    if (p.size() < 10) {
        fail(error, "the board's answer is too short");
        return std::nullopt;
    }
    BoardInfo info;
    info.versionMajor = p[0];
    info.versionMinor = p[1];
    info.protocol = p[2];
    // A byte of 96 gives 9600 baud.
    info.baud = p[3] * 100;
    // A value of 2 means a show in flash, 1 a stored show, and any other value no show.
    info.source = p[4] == 2 ? ShowSource::Flash : p[4] == 1 ? ShowSource::Eeprom : ShowSource::None;
    info.steps = p[5] | p[6] << 8;
    info.eepromCapacity = p[7] | p[8] << 8;
    info.playing = p[9] != 0;
    return info;
}

bool uploadShow(BoardPort& port, const ShowImage& show, std::string* error,
                const std::function<void(std::size_t, std::size_t)>& progress, const SessionTiming& timing)
{
    std::string why;
    // The probe uses its own Exchange, and the board is checked before any upload request goes
    // out.
    const auto info = probeBoard(port, &why, timing);
    if (!info)
        return fail(error, why + "; nothing was changed");
    if (info->source == ShowSource::Flash)
        return fail(error, statusText(static_cast<std::uint8_t>(StoreStatus::FlashShow)));
    // Refused when the board answered but its capacity is too small, so nothing reaches the board.
    if (show.steps > info->eepromCapacity)
        return fail(error, "the show has " + std::to_string(show.steps) + " steps; the board keeps at most " +
                               std::to_string(info->eepromCapacity) + "; nothing was sent");
    Exchange exchange(port, timing);
    const std::size_t total = show.bytes.size();
    // begin carries the show's total byte count, and byte 0 of the answer is a StoreStatus.
    const auto begun = exchange.ask(kBegin, word(total), &why);
    if (!begun || begun->payload.empty())
        return fail(error, "the board did not take the upload: " + why);
    if (begun->payload[0] != 0)
        return fail(error, statusText(begun->payload[0]));
    // Example: a 3-step show is 53 bytes, sent as 32 bytes at offset 0 and 21 at offset 32. Each
    // data payload is the offset word plus the bytes, at most 34, which is within kMaxPayload.
    for (std::size_t at = 0; at < total; at += kDataBlock) {
        if (progress)
            progress(at, total);
        const std::size_t n = std::min(kDataBlock, total - at);
        std::vector<std::uint8_t> payload = word(at);
        payload.insert(payload.end(), show.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       show.bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        const auto stored = exchange.ask(kData, payload, &why);
        if (!stored)
            return fail(error, "the board stopped answering at byte " + std::to_string(at) + " (" + why +
                                   "); its previous show is kept");
        const auto& p = stored->payload;
        // The answer must echo this block's offset with a zero status, or the upload stops before
        // commit.
        if (p.size() < 3 || (p[0] | p[1] << 8) != static_cast<int>(at) || p[2] != 0)
            return fail(error, "the board refused the block at byte " + std::to_string(at) +
                                   "; its previous show is kept");
    }
    // Commit is sent only after every block was acknowledged.
    const auto committed = exchange.ask(kCommit, {}, &why);
    if (!committed || committed->payload.empty())
        return fail(error, "the board did not confirm the show (" + why + "); its previous show is kept");
    if (committed->payload[0] != 0)
        return fail(error, statusText(committed->payload[0]) + "; its previous show is kept");
    // Read it all back: what the board will play is what was sent.
    for (std::size_t at = 0; at < total; at += kDataBlock) {
        const std::size_t n = std::min(kDataBlock, total - at);
        std::vector<std::uint8_t> payload = word(at);
        // A read request is the offset word and a count. The answer must be exactly n + 2 bytes,
        // with the show bytes starting at its third.
        payload.push_back(static_cast<std::uint8_t>(n));
        const auto read = exchange.ask(kRead, payload, &why);
        if (!read || read->payload.size() != n + 2)
            return fail(error, "the show could not be read back at byte " + std::to_string(at));
        for (std::size_t i = 0; i < n; ++i) {
            // Byte 1 is the board's own count of uploads.
            if (at + i != 1 && read->payload[2 + i] != show.bytes[at + i])
                return fail(error, "the show read back differs at byte " + std::to_string(at + i));
        }
    }
    // progress reaches (total, total) only after the read-back matched.
    if (progress)
        progress(total, total);
    return true;
}

} // namespace kalvor::board
