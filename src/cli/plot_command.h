#pragma once
// kalvor-cli plot: the picture's size as given to --size.
#include <optional>
#include <string>

namespace kalvor::cli {

struct PictureSize {
    int width = 0, height = 0;
};

// "WIDTHxHEIGHT" (or with X), each 10..16384 pixels: nothing otherwise.
std::optional<PictureSize> parsePictureSize(const std::string& text);

} // namespace kalvor::cli
