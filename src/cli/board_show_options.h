#pragma once
// What board-send and board-image share: the sequence and configuration the
// show is made from, and the show's options, as CLI11 options.
#include <string>

#include "board/show_image.h"
#include "cli/subcommand.h"

namespace kalvor::cli {

struct ShowSource {
    std::string seq, config;
    bool autostart = false;
    std::string loops = "1", pause = "0", end = "hold";
};

// Adds --config and the show options to `sub`.
void addShowOptions(CLI::App* sub, ShowSource& source);

// The show of the sequence as Play all Sequence plays it with the
// configuration; throws UsageError for a bad option, returns false with the
// reason for a file that cannot be used. *baud gets the configuration's rate.
bool loadShow(const ShowSource& source, board::ShowImage& show, int* baud, std::string& why);

} // namespace kalvor::cli
