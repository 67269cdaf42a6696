// kalvor-cli ports: the serial devices present and what Comm1..Comm4 use.
#include <cstdio>
#include <iostream>
#include <memory>

#include "app/main_form.h"
#include "board/posix_board_port.h"
#include "cli/cli_support.h"
#include "cli/subcommands.h"
#include "desktop/serial_devices.h"
#include "link/host_line.h"

namespace kalvor::cli {

namespace {

// Without options the probe asks at 9600 baud and waits 2000 ms after opening each device;
// runPorts checks both values.
struct PortsArgs {
    std::string configDir = defaultConfigDir();
    std::string devRoot = "/dev"; // another folder stands for /dev in tests
    bool probe = false;
    std::string baud = "9600";
    int settleMs = 2000;
};

// Names from the file system and ports.ini reach a terminal: control bytes
// (an escape sequence, a carriage return) are shown as \xNN, never sent raw.
std::string printable(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text) {
        // Only bytes below 0x20 and 0x7f are escaped; bytes from 0x80 up pass unchanged, so UTF-8
        // names stay readable. An escape byte 0x1b becomes \x1b.
        if (c < 0x20 || c == 0x7f) {
            // A backslash, x, two hex digits and the terminator fill exactly five chars.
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
    // Both values are checked even without --probe, so a bad one prints nothing at all.
    const auto baud = parseBaud(a.baud);
    if (!baud || (*baud != 2400 && *baud != 9600))
        throw UsageError("--baud takes 2400 or 9600");
    if (a.settleMs < 0 || a.settleMs > 10000)
        throw UsageError("--settle takes milliseconds, 0..10000");
    const auto devices = listSerialDevices(a.devRoot);
    std::cout << "Serial devices:\n";
    if (devices.empty())
        std::cout << "  (none connected)\n";
    for (const auto& d : devices) {
        std::cout << "  " << printable(describeDevice(d)) << "\n";
        // Only devices listed as openable are probed.
        if (a.probe && d.mayOpen)
            std::cout << "    " << printable(board::probeDevice(d.path, *baud, a.settleMs)) << "\n";
    }
    std::string ports[4], error;
    // The lookup stops at the first Comm whose mapping reports an error; then no port is printed,
    // though the device list above already is.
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
    CLI::App* sub = addSubcommand(root, "ports", "[--config-dir DIR] [--probe [--baud 2400|9600] [--settle MS]]",
                                  "List the serial devices present, whether you may open each, and the\n"
                                  "device each of Comm1..Comm4 uses. --probe asks each device whether\n"
                                  "Kalvor's firmware answers: its version, baud rate and stored show.");
    sub->add_option("--config-dir", a->configDir, "the configuration folder holding ports.ini")
        ->option_text("DIR");
    sub->add_option("--dev-root", a->devRoot)->group(""); // for tests: a folder standing for /dev
    sub->add_flag("--probe", a->probe, "ask each device for Kalvor's firmware");
    sub->add_option("--baud", a->baud, "the rate to ask at (default 9600)")->option_text("2400|9600");
    sub->add_option("--settle", a->settleMs, "wait after opening each device (default 2000)")->option_text("MS");
    return {sub, [a] { return runPorts(*a); }};
}

} // namespace kalvor::cli
