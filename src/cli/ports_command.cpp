// kalvor-cli ports: the serial devices present and what Comm1..Comm4 use.
#include <iostream>
#include <memory>

#include "app/main_form.h"
#include "cli/subcommands.h"
#include "desktop/serial_devices.h"
#include "link/host_line.h"

namespace kalvor::cli {

namespace {

struct PortsArgs {
    std::string configDir = defaultConfigDir();
    std::string devRoot = "/dev"; // another folder stands for /dev in tests
};

int runPorts(const PortsArgs& a)
{
    const auto devices = listSerialDevices(a.devRoot);
    std::cout << "Serial devices:\n";
    if (devices.empty())
        std::cout << "  (none connected)\n";
    for (const auto& d : devices)
        std::cout << "  " << describeDevice(d) << "\n";
    std::cout << "Ports in " << a.configDir << "/ports.ini:\n";
    for (int n = 1; n <= 4; ++n)
        std::cout << "  Comm" << n << " = " << portDevice(a.configDir, n) << "\n";
    return 0;
}

} // namespace

Subcommand addPortsCommand(CLI::App& root)
{
    auto a = std::make_shared<PortsArgs>();
    CLI::App* sub = addSubcommand(root, "ports", "[--config-dir DIR]",
                                  "List the serial devices present, whether you may open each, and the\n"
                                  "device each of Comm1..Comm4 uses.");
    sub->add_option("--config-dir", a->configDir, "the configuration folder holding ports.ini")
        ->option_text("DIR");
    sub->add_option("--dev-root", a->devRoot)->group(""); // for tests: a folder standing for /dev
    return {sub, [a] { return runPorts(*a); }};
}

} // namespace kalvor::cli
