#include "cli/cli_ports.h"

#include <iostream>

#include "app/main_form.h"
#include "desktop/serial_devices.h"
#include "link/host_line.h"

namespace kalvor {

int runPorts(const std::vector<std::string>& args)
{
    std::string configDir = defaultConfigDir();
    std::string devRoot = "/dev";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--config-dir" && i + 1 < args.size()) {
            configDir = args[++i];
        } else if (args[i] == "--dev-root" && i + 1 < args.size()) {
            devRoot = args[++i];
        } else {
            std::cerr << "kalvor-cli: ports takes --config-dir DIR\n";
            return 2;
        }
    }
    const auto devices = listSerialDevices(devRoot);
    std::cout << "Serial devices:\n";
    if (devices.empty())
        std::cout << "  (none connected)\n";
    for (const auto& d : devices)
        std::cout << "  " << describeDevice(d) << "\n";
    std::cout << "Ports in " << configDir << "/ports.ini:\n";
    for (int n = 1; n <= 4; ++n)
        std::cout << "  Comm" << n << " = " << portDevice(configDir, n) << "\n";
    return 0;
}

} // namespace kalvor
