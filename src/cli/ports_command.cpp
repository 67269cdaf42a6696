// kalvor-cli ports: the serial devices present and what Comm1..Comm4 use.
#include <cstdio>
#include <iostream>
#include <memory>

#include "app/main_form.h"
#include "cli/cli_support.h"
#include "cli/subcommands.h"
#include "desktop/serial_devices.h"
#include "link/host_line.h"

namespace kalvor::cli {

namespace {

struct PortsArgs {
    std::string configDir = defaultConfigDir();
    std::string devRoot = "/dev"; // another folder stands for /dev in tests
};

// Names from the file system and ports.ini reach a terminal: control bytes
// (an escape sequence, a carriage return) are shown as \xNN, never sent raw.
std::string printable(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int runPorts(const PortsArgs& a)
{
    const auto devices = listSerialDevices(a.devRoot);
    std::cout << "Serial devices:\n";
    if (devices.empty())
        std::cout << "  (none connected)\n";
    for (const auto& d : devices)
        std::cout << "  " << printable(describeDevice(d)) << "\n";
    std::string ports[4], error;
    for (int n = 1; n <= 4 && error.empty(); ++n)
        ports[n - 1] = portDevice(a.configDir, n, &error);
    if (!error.empty())
        return fail(printable(error));
    std::cout << "Ports in " << printable(a.configDir) << "/ports.ini:\n";
    for (int n = 1; n <= 4; ++n)
        std::cout << "  Comm" << n << " = " << printable(ports[n - 1]) << "\n";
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
