#pragma once
// Reading key=value text files by hand: blanks around keys, values and
// section headers do not count, nor does the case of keys and headers.
#include <string>

namespace kalvor {

// s without the spaces, TABs, CRs and LFs at either end.
std::string trimmed(const std::string& s);

// s with ASCII letters in lower case; other bytes stay.
std::string lowered(std::string s);

} // namespace kalvor
