#pragma once
// kalvor-cli board-send, board-image and the probe of ports --probe: shows
// for boards running our firmware.
#include <string>
#include <vector>

namespace kalvor {

// Arguments after "board-send": SEQ.KLV --port DEVICE [--config F.CFG]
// [--baud 2400|9600] [--settle MS] and the show options.
int runBoardSend(const std::vector<std::string>& args);
// Arguments after "board-image": SEQ.KLV OUT.hex [--config F.CFG]
// [--firmware SSC8.hex] and the show options.
int runBoardImage(const std::vector<std::string>& args);

} // namespace kalvor
