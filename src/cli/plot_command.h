#pragma once
// kalvor-cli plot SEQ.KLV OUT.png|OUT.svg [--config F.CFG] [--baud 2400|9600] [--size WxH]
#include <string>
#include <vector>

namespace kalvor {

inline constexpr const char* kPlotUsage =
    "  kalvor-cli plot SEQ.KLV OUT.png|OUT.svg [--config FILE.CFG] [--baud 2400|9600] [--size WxH]\n"
    "      Draw the sequence's trajectories, as the Trajectories window shows them,\n"
    "      into a PNG or SVG picture (1200x600 unless --size says otherwise).\n";

int runPlot(const std::vector<std::string>& args);

} // namespace kalvor
