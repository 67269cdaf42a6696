/*
 * Lists the serial devices under a root (default /dev) and, with --probe, reports on each device
 * that may be opened. It then prints the device set for each of Comm1..Comm4 from ports.ini in the
 * configuration directory. Any argument that is not recognised, or that lacks a valid value, ends
 * the run with status 2 before anything is listed.
 */
#include "cli/cli_ports.h"

#include <charconv>
#include <iostream>

#include "app/main_form.h"
#include "board/posix_board_port.h"
#include "desktop/serial_devices.h"
#include "link/host_line.h"

namespace kalvor {

namespace {

// ms is written only on success, so a refused value leaves the caller's setting unchanged.
bool parseSettle(const std::string& text, int& ms)
{
    int v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v < 0 || v > 10000)
        return false;
    ms = v;
    return true;
}

} // namespace

int runPorts(const std::vector<std::string>& args)
{
    std::string configDir = defaultConfigDir();
    std::string devRoot = "/dev";
    bool probe = false;
    int baud = 9600;
    int settleMs = 2000;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An option given last with no value falls through to the else branch and becomes a usage
        // error.
        if (args[i] == "--config-dir" && i + 1 < args.size()) {
            configDir = args[++i];
        } else if (args[i] == "--dev-root" && i + 1 < args.size()) {
            devRoot = args[++i];
        } else if (args[i] == "--probe") {
            probe = true;
        } else if (args[i] == "--baud" && i + 1 < args.size() && (args[i + 1] == "2400" || args[i + 1] == "9600")) {
            baud = std::stoi(args[++i]);
        } else if (args[i] == "--settle" && i + 1 < args.size() && parseSettle(args[i + 1], settleMs)) {
            ++i;
        } else {
            std::cerr << "kalvor-cli: ports takes --config-dir DIR, --probe, --baud 2400|9600, --settle MS\n";
            return 2;
        }
    }
    const auto devices = listSerialDevices(devRoot);
    std::cout << "Serial devices:\n";
    if (devices.empty())
        std::cout << "  (none connected)\n";
    for (const auto& d : devices) {
        std::cout << "  " << describeDevice(d) << "\n";
        // Only devices whose mayOpen is set are probed, at the chosen baud and settle time.
        if (probe && d.mayOpen)
            std::cout << "    " << board::probeDevice(d.path, baud, settleMs) << "\n";
    }
    std::cout << "Ports in " << configDir << "/ports.ini:\n";
    // All four Comm entries are printed, whatever the device list held.
    for (int n = 1; n <= 4; ++n)
        std::cout << "  Comm" << n << " = " << portDevice(configDir, n) << "\n";
    return 0;
}

} // namespace kalvor
