#pragma once
// kalvor-cli ports: the serial devices present and what Comm1..Comm4 use.
#include <string>
#include <vector>

namespace kalvor {

// Arguments after "ports": [--config-dir DIR] [--dev-root DIR]. The second
// stands for /dev (for tests).
int runPorts(const std::vector<std::string>& args);

} // namespace kalvor
