#pragma once
// One kalvor-cli subcommand. Each lives in its own file and adds itself to
// the parser: its options and names, with a usage text; the parser fills the
// values in, and `run` is called only when this subcommand was chosen and the
// command line parsed without fault. To add one: write a file with an
// `addXxxCommand`, declare it in subcommands.h, list it in kalvor_cli.cpp and
// the CMakeLists.
#include <CLI/CLI.hpp>

#include <functional>
#include <string>

namespace kalvor::cli {

struct Subcommand {
    CLI::App* app = nullptr;
    std::function<int()> run;
};

// Adds the subcommand `name` to `root`. `synopsis` follows "kalvor-cli NAME"
// in the usage ("SEQ.KLV NAME [--baud 2400|9600]"); `explanation` is the
// paragraph under it, one line of text per line, not indented.
CLI::App* addSubcommand(CLI::App& root, const std::string& name, const std::string& synopsis,
                        const std::string& explanation);

// Thrown by a subcommand's run for a command line that parsed but does not
// make sense (a name missing, a value out of range): exit 2 with the
// subcommand's usage, as for a parse error.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace kalvor::cli
