#pragma once
// The file functions' failures as text: what failed and the system's reason.
#include <cstring>
#include <string>

namespace kalvor {

// Puts "what: reason" into *error where the caller wants it; always false, so
// that a failure path can return it.
inline bool setSystemError(std::string* error, const std::string& what, int err)
{
    if (error)
        *error = what + ": " + std::strerror(err);
    return false;
}

} // namespace kalvor
