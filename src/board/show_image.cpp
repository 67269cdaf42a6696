/*
 * Builds the byte image of a show as the board stores it, and the CRC the frame code also uses.
 * buildShow checks the step grid and options, then runs the motion generator's plan over the same
 * steps to refuse moves it would reject. It then writes a 20-byte header and 11 bytes per step,
 * and seals the image with a CRC over everything after its first four bytes. buildShowFromBlock
 * parses grid text into step numbers first, and parseLoops reads the loop option.
 */
#include "board/show_image.h"

#include <algorithm>
#include <charconv>

#include "motion/stream_generator.h"
#include "robot/robot.h"
#include "sequence/numbers.h"
#include "sequence/step_numbers.h"

namespace kalvor::board {

namespace {

// Rows within each step column: the interpolation code, the step time, and the first of the eight
// servo rows (4..11).
constexpr int kInRow = 1, kTimeRow = 2, kFirstServoRow = 4;

// Low byte first, the order the frame words also use.
void putWord(std::vector<std::uint8_t>& b, std::size_t at, unsigned value)
{
    b[at] = static_cast<std::uint8_t>(value & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

bool refuse(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

std::uint16_t crc16(const std::uint8_t* data, std::size_t size, std::uint16_t crc)
{
    for (std::size_t i = 0; i < size; ++i) {
        // Works most significant bit first with polynomial 0x1021. Passing an earlier result as
        // crc continues the sum over more bytes.
        crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

bool parseLoops(const std::string& text, int& loops)
{
    if (text == "forever") {
        loops = 0;
        return true;
    }
    int n = 0;
    // The whole text must be a decimal number: "3x" stops before the end and is refused, as are 0
    // and values above 65535.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n < 1 || n > 65535)
        return false;
    loops = n;
    return true;
}

bool buildShow(const StepNumbers& P, int steps, const Robot& robot, const ShowOptions& options, ShowImage& out,
               std::string* error)
{
    if (steps < 1)
        return refuse(error, "the sequence has no steps");
    if (steps > StepNumbers::kColumns)
        return refuse(error, "the sequence has more than 500 steps");
    if (options.loops < 0 || options.loops > 65535)
        return refuse(error, "the number of rounds must be 1..65535 or forever");
    if (options.pauseMs < 0 || options.pauseMs > 65535)
        return refuse(error, "the pause must be 0..65535 ms");
    for (int k = 1; k <= steps; ++k) {
        if (P(k, kTimeRow) < 0)
            return refuse(error, "step " + formatInt(k) + " has a negative step time");
        for (int servo = 0; servo < 8; ++servo) {
            const int v = P(k, kFirstServoRow + servo);
            if (v < 0 || v > 255)
                return refuse(error, "step " + formatInt(k) + " has servo " + formatInt(servo + 1) +
                                         " at " + formatInt(v) + ", outside 0..255");
        }
    }
    // Whatever the generator refuses, the board would not play as the editor.
    try {
        // A robot without a baud rate is planned at 9600.
        const StreamPlan plan(P, steps, robot.baudRate > 0 ? robot.baudRate : 9600);
        plan.rethrowFault();
    } catch (const StreamError& e) {
        return refuse(error, std::string("step ") + formatInt(e.col) + ": " + e.what());
    }
    // Example: 3 steps make 20 + 33 = 53 bytes, all zero to begin with.
    std::vector<std::uint8_t> b(kHeaderSize + kStepSize * static_cast<std::size_t>(steps), 0);
    b[0] = 0x4B;
    // Byte 1 starts at zero, and the upload read-back skips it as the board's own count of
    // uploads.
    b[1] = 0;
    b[4] = 1;
    // Bit 0 starts the show at power-up and bit 1 ends it at the home positions.
    b[5] = static_cast<std::uint8_t>((options.autostart ? 1 : 0) | (options.endHome ? 2 : 0));
    putWord(b, 6, static_cast<unsigned>(steps));
    putWord(b, 8, static_cast<unsigned>(options.loops));
    putWord(b, 10, static_cast<unsigned>(options.pauseMs));
    for (int servo = 0; servo < 8; ++servo)
        b[12 + static_cast<std::size_t>(servo)] =
            static_cast<std::uint8_t>(std::clamp<int>(robot.servos[static_cast<std::size_t>(servo)].home, 0, 255));
    for (int k = 1; k <= steps; ++k) {
        const std::size_t at = kHeaderSize + kStepSize * static_cast<std::size_t>(k - 1);
        const int code = P(k, kInRow);
        // Interpolation codes other than 1..3 are stored as 0.
        b[at] = static_cast<std::uint8_t>(code >= 1 && code <= 3 ? code : 0);
        putWord(b, at + 1, static_cast<unsigned>(P(k, kTimeRow)));
        for (int servo = 0; servo < 8; ++servo)
            b[at + 3 + static_cast<std::size_t>(servo)] = static_cast<std::uint8_t>(P(k, kFirstServoRow + servo));
    }
    // The CRC starts at byte 4, so it covers neither its own two bytes nor bytes 0 and 1, and byte
    // 1 may change without breaking the check.
    const std::uint16_t crc = crc16(b.data() + 4, b.size() - 4);
    b[2] = static_cast<std::uint8_t>(crc >> 8);
    b[3] = static_cast<std::uint8_t>(crc & 0xFF);
    out.bytes = std::move(b);
    out.steps = steps;
    return true;
}

bool buildShowFromBlock(const std::string& block, int steps, const Robot& robot, const ShowOptions& options,
                        ShowImage& out, std::string* error)
{
    StepNumbers P;
    try {
        parseGridBlock(block, P);
    } catch (const GridBlockError& e) {
        // An Index error means a column past the grid and is reported as too many steps. Every
        // other parse error gets the not-a-number text.
        return refuse(error, e.kind == GridBlockError::Kind::Index ? "the sequence has more than 500 steps"
                                                                   : notANumberText(e));
    }
    return buildShow(P, steps, robot, options, out, error);
}

} // namespace kalvor::board
