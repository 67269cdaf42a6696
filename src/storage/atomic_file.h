#pragma once
// Writing a whole file so that a failure never leaves a half-written file in
// place of the old one: the bytes go to a temporary file in the same folder,
// which is renamed over the target only once everything is written.
#include <cstddef>
#include <string>
#include <string_view>

namespace kalvor {

// A symbolic link as the target is followed: the file it names is replaced;
// a loop of links fails with ELOOP. A file that is replaced keeps its
// permissions without set-user-ID and set-group-ID, and its owner and group
// where the saver may give them. Only where the folder refuses new files
// (EACCES, EPERM) is an existing writable file rewritten in place.
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// Largest file readWholeFile takes; the program's files are far smaller.
inline constexpr std::size_t kMaxReadSize = 64u << 20;

// Reads a whole regular file; false when it cannot be read, is not a regular
// file or is larger than maxSize.
bool readWholeFile(const std::string& path, std::string& bytes);
bool readWholeFile(const std::string& path, std::string& bytes, std::string* error,
                   std::size_t maxSize = kMaxReadSize);

} // namespace kalvor
