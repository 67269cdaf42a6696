#include "storage/config_file.h"

#include <stdexcept>

#include "app/session.h"

namespace kalvor {

std::optional<ConfigRecord> readConfigRecord(const std::string&)
{
    return std::nullopt;
}

void GetConfig(Session&, const std::string&, const std::string&)
{
    throw std::runtime_error("configuration files are not read yet");
}

} // namespace kalvor
