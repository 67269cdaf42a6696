#pragma once
// Reading a whole file at once, with a size bound.
#include <cstddef>
#include <string>

namespace kalvor {

// Largest file readWholeFile takes; the program's files are far smaller.
inline constexpr std::size_t kMaxReadSize = 64u << 20;

// Reads a whole regular file; false when it cannot be read, is not a regular
// file or is larger than maxSize.
bool readWholeFile(const std::string& path, std::string& bytes);
bool readWholeFile(const std::string& path, std::string& bytes, std::string* error, std::size_t maxSize = kMaxReadSize);

} // namespace kalvor
