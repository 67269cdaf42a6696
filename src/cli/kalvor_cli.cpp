// kalvor-cli: Kalvor without a display. Exports a sequence's command stream,
// plays a sequence on a controller, simulates a controller on a
// pseudo-terminal, lists the serial ports, draws the trajectories.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "cli/subcommands.h"
#include "cli/usage.h"

using namespace kalvor::cli;

namespace {

// A command line that cannot be run: the cause, then the usage of the
// subcommand it was meant for (or of them all), on standard error; exit 2.
int usageError(const CLI::App& shown, const std::string& message)
{
    std::cerr << "kalvor-cli: " << message << "\n\n" << shown.help();
    return 2;
}

bool looksLikeOption(const std::string& arg)
{
    return arg.size() > 1 && arg[0] == '-';
}

// CLI11 says that a value is missing as "--port: 1 required TEXT missing";
// kalvor-cli has always said "--port needs a value".
std::string parseErrorText(const CLI::ParseError& e)
{
    const std::string what = e.what();
    const auto colon = what.find(": ");
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) && colon != std::string::npos &&
        what.find(" required ", colon) != std::string::npos)
        return what.substr(0, colon) + " needs a value";
    return what;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App root("", "kalvor-cli");
    root.formatter(usageFormatter());
    root.set_version_flag("--version", "kalvor-cli " KALVOR_VERSION);
    root.allow_extras();
    root.require_subcommand(-1); // at most one; none is told below
    const std::vector<Subcommand> commands = {
        addExportCommand(root), addPlayCommand(root), addSimulateCommand(root),
        addPortsCommand(root),  addPlotCommand(root),     addSoundCommand(root),
        addBoardSendCommand(root),
        addBoardImageCommand(root),
    };

    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "help") {
        std::cout << root.help();
        return 0;
    }
    try {
        root.parse(argc, argv);
    } catch (const CLI::Success& e) { // --help or --version
        return root.exit(e);
    } catch (const CLI::ParseError& e) {
        const auto chosen = root.get_subcommands();
        return usageError(chosen.empty() ? root : *chosen.front(), parseErrorText(e));
    }

    const Subcommand* chosen = nullptr;
    for (const Subcommand& c : commands)
        if (c.app->parsed())
            chosen = &c;
    // CLI11 keeps the "--" that ends the options among the extras.
    std::vector<std::string> extras = root.remaining(true);
    std::erase(extras, std::string("--"));
    if (!chosen) {
        if (extras.empty())
            return usageError(root, "no command given");
        return usageError(root, (looksLikeOption(extras.front()) ? "unknown option " : "unknown command ") +
                                    extras.front());
    }
    if (!extras.empty()) {
        const std::string& a = extras.front();
        return usageError(*chosen->app, looksLikeOption(a)
                                            ? "unknown option " + a + " (a name that starts with '-' goes after --)"
                                            : "unexpected argument " + a);
    }
    try {
        return chosen->run();
    } catch (const UsageError& e) {
        return usageError(*chosen->app, e.what());
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
