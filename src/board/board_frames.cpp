/*
 * Builds the board protocol's frames and pulls the board's answers out of a byte stream. frameBody
 * lays out the two marks, type, length, payload and a CRC-16 over type, length and payload, high
 * byte first. Requests get one leading 255 and answers do not. AnswerReader gathers bytes through
 * feed, and next scans them for the marks and checks length and CRC, so noise and damaged frames
 * are skipped. Between calls it keeps only the bytes that could still begin a frame.
 */
#include "board/board_frames.h"

#include "board/show_image.h"

namespace kalvor::board {

namespace {

std::string frameBody(std::uint8_t type, const std::vector<std::uint8_t>& payload)
{
    // The length byte is payload.size() cut to 8 bits, so callers must keep payloads within
    // kMaxPayload for the reader to accept them.
    std::vector<std::uint8_t> body{type, static_cast<std::uint8_t>(payload.size())};
    body.insert(body.end(), payload.begin(), payload.end());
    const std::uint16_t crc = crc16(body.data(), body.size());
    body.push_back(static_cast<std::uint8_t>(crc >> 8));
    body.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    std::string out{static_cast<char>(kMark1), static_cast<char>(kMark2)};
    out.append(body.begin(), body.end());
    return out;
}

} // namespace

std::string encodeRequest(std::uint8_t type, const std::vector<std::uint8_t>& payload)
{
    return '\xFF' + frameBody(type, payload);
}

std::string encodeAnswer(std::uint8_t type, const std::vector<std::uint8_t>& payload)
{
    return frameBody(type, payload);
}

void AnswerReader::feed(const char* data, std::size_t size)
{
    buffer_.insert(buffer_.end(), reinterpret_cast<const std::uint8_t*>(data),
                   reinterpret_cast<const std::uint8_t*>(data) + size);
}

std::optional<Frame> AnswerReader::next()
{
    std::size_t i = 0;
    for (;; ++i) {
        // Moves to the next F0 4B pair. When there is none, i stops at size-1, so a lone trailing
        // F0 is kept for the next feed.
        while (i + 1 < buffer_.size() && !(buffer_[i] == kMark1 && buffer_[i + 1] == kMark2))
            ++i;
        if (i + 4 > buffer_.size())
            break;
        const std::size_t length = buffer_[i + 3];
        // The continue steps one past this mark, so a false mark in noise costs one byte and not
        // the whole buffer.
        if (length > kMaxPayload)
            continue;
        // A whole frame is marks, type, length, payload and two CRC bytes; a 4-byte payload needs
        // i + 10 bytes buffered.
        if (i + 6 + length > buffer_.size())
            break;
        const std::uint8_t* body = buffer_.data() + i + 2;
        const std::uint16_t crc = crc16(body, 2 + length);
        if ((crc >> 8) != body[2 + length] || (crc & 0xFF) != body[3 + length])
            continue;
        Frame f{body[0], std::vector<std::uint8_t>(body + 2, body + 2 + length)};
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(i + 6 + length));
        return f;
    }
    // Keep only what may still begin a frame.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(std::min(i, buffer_.size())));
    return std::nullopt;
}

} // namespace kalvor::board
