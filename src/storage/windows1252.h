#pragma once
// Texts in files are one byte per character in Windows-1252; the program
// holds them as UTF-8. The conversions go through iconv.
#include <string>
#include <string_view>

namespace kalvor {

// UTF-8 to Windows-1252. A character the code page cannot hold becomes '?',
// and so does each byte of malformed UTF-8; *replaced (when given) counts
// them. The five byte values the code page leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) travel as the C1 controls of the same number, both ways, so any
// byte string survives a read and a write unchanged.
std::string toWindows1252(std::string_view utf8, int* replaced = nullptr);

// Windows-1252 to UTF-8; never fails.
std::string fromWindows1252(std::string_view bytes);

// What a save adds to its status text when `replaced` characters had to become
// '?': empty for none, else for example ` 2 characters not in Windows-1252
// were stored as "?".`, so that the user knows the file differs from the box.
std::string replacedNote(int replaced);

// True when every character of the UTF-8 text survives toWindows1252.
bool fitsWindows1252(std::string_view utf8);

} // namespace kalvor
