#pragma once
// kalvor-cli's usage texts: the whole command line's for --help, and each
// subcommand's own for "kalvor-cli NAME --help" and its usage errors.
#include <CLI/CLI.hpp>

#include <memory>

namespace kalvor::cli {

// Every subcommand's synopsis and paragraph for the root; a subcommand's own
// synopsis, paragraph and options for a subcommand. Set on the root, the
// subcommands inherit it.
std::shared_ptr<CLI::FormatterBase> usageFormatter();

} // namespace kalvor::cli
