#pragma once
// Talking to our firmware over its serial line: asking what it is, and
// sending a show block by block with an answer for each, then reading it
// back. Nothing here knows a window or a command line.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "board/show_image.h"

namespace kalvor::board {

// A two-way byte line to a board.
class BoardPort {
public:
    virtual ~BoardPort() = default;
    virtual bool write(const std::string& bytes) = 0;
    // Up to size bytes, waiting at most timeoutMs for the first; 0 on a
    // timeout, -1 when the line failed.
    virtual int read(char* buffer, std::size_t size, int timeoutMs) = 0;
};

enum class ShowSource { None, Eeprom, Flash };

struct BoardInfo {
    int versionMajor = 0, versionMinor = 0, protocol = 0;
    int baud = 0; // what its jumper (or build) chose
    ShowSource source = ShowSource::None;
    int steps = 0;          // of the stored show
    int eepromCapacity = 0; // steps an upload may have
    bool playing = false;
};

std::string describe(const BoardInfo& info); // one line for lists

struct SessionTiming {
    int answerMs = 1000; // the longest wait for one answer
    int tries = 4;       // sends of one request before giving up
};

// Asks the board what it is; nothing when no firmware of ours answers.
std::optional<BoardInfo> probeBoard(BoardPort& port, std::string* error, const SessionTiming& timing = {});

// Sends the show: refused before anything is sent when it does not fit;
// each block is answered (a corrupted one is sent again); the board checks
// the whole show before it uses it, and the program reads it back.
// progress(bytesDone, bytesTotal) follows the blocks.
bool uploadShow(BoardPort& port, const ShowImage& show, std::string* error,
                const std::function<void(std::size_t, std::size_t)>& progress = {}, const SessionTiming& timing = {});

} // namespace kalvor::board
