#pragma once
// Writing a whole file so that a failure never leaves a half-written file in
// place of the old one: the bytes go to a temporary file in the same folder,
// which is renamed over the target only once everything is written.
#include <string>
#include <string_view>

namespace kalvor {

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// Reads a whole file; false when it cannot be read.
bool readWholeFile(const std::string& path, std::string& bytes);

} // namespace kalvor
