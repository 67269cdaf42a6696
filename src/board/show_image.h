#pragma once
// A show as the board keeps it: the steps of a sequence (interpolation code,
// step time, eight positions) and when and how to play them. The board
// computes the curves itself from the steps, as the editor's generator does.
#include <cstdint>
#include <string>
#include <vector>

namespace kalvor {

class StepNumbers;
struct Robot;

namespace board {

struct ShowOptions {
    bool autostart = false; // play at power-up
    int loops = 1;          // rounds; 0 plays for ever
    int pauseMs = 0;        // between rounds, 0..65535
    bool endHome = false;   // at the end go to the home positions, else hold the last step
};

// The layout the firmware reads (firmware/src/show_format.h).
inline constexpr std::size_t kHeaderSize = 20;
inline constexpr std::size_t kStepSize = 11;
inline constexpr std::size_t kEepromBankSize = 512;
inline constexpr int kEepromStepCapacity = static_cast<int>((kEepromBankSize - kHeaderSize) / kStepSize);
inline constexpr std::uint32_t kFlashShowAddress = 0x2000;
inline constexpr std::uint32_t kFlashShowEnd = 0x7800;
inline constexpr int kFlashStepCapacity = static_cast<int>((kFlashShowEnd - kFlashShowAddress - kHeaderSize) / kStepSize);

struct ShowImage {
    std::vector<std::uint8_t> bytes; // header and steps, as stored
    int steps = 0;
};

// Builds the show of the first `steps` columns of a parsed sequence block
// (rows 1..11) with the robot's home positions. Refuses, with the reason in
// *error, what the board could not play as the editor plays it: a move the
// generator refuses, a position outside 0..255, a negative step time.
bool buildShow(const StepNumbers& P, int steps, const Robot& robot, const ShowOptions& options, ShowImage& out,
               std::string* error);

// The same from a grid text block (cells joined by TAB, rows by CR).
bool buildShowFromBlock(const std::string& block, int steps, const Robot& robot, const ShowOptions& options,
                        ShowImage& out, std::string* error);

// CRC-16 with polynomial 0x1021 from 0xFFFF, as the board computes it.
std::uint16_t crc16(const std::uint8_t* data, std::size_t size, std::uint16_t crc = 0xFFFF);

// Parses "--loop" values: a count of at least 1, or "forever" (0).
bool parseLoops(const std::string& text, int& loops);

} // namespace board
} // namespace kalvor
