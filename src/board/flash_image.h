#pragma once
// A flash image for avrdude: the firmware's Intel HEX with a show placed
// where the firmware looks for one built in.
#include <string>

#include "board/show_image.h"

namespace kalvor::board {

// Adds the show's records to the firmware's HEX text. Refuses a firmware that
// reaches the show's place or a show past the bootloader's.
bool addShowToHex(const std::string& firmwareHex, const ShowImage& show, std::string& out, std::string* error);

} // namespace kalvor::board
