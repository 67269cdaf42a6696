/*
 * Formats kalvor-cli's help texts. addSubcommand stores each description as a synopsis line
 * followed by its paragraph; the formatter splits it back, listing every subcommand for the root,
 * or one subcommand with its option groups. Extras are let through so kalvor-cli reports unknown
 * options itself.
 */
#include "cli/usage.h"

#include <sstream>

#include "cli/subcommand.h"

namespace kalvor::cli {

namespace {

const char* kClosingNote = "Options may stand anywhere; after -- every argument is a name, even one\n"
                           "that starts with '-'.\n";

// A subcommand's synopsis is its description's first line; the rest is the
// paragraph, indented under it.
std::string entry(const CLI::App& sub)
{
    std::istringstream text(sub.get_description());
    std::string line;
    // The first line is the synopsis; an empty one leaves just the command's name.
    std::getline(text, line);
    std::string out = "  kalvor-cli " + sub.get_name() + (line.empty() ? "" : " " + line) + "\n";
    while (std::getline(text, line))
        out += "      " + line + "\n";
    return out;
}

class UsageFormatter : public CLI::Formatter {
public:
    UsageFormatter() { column_width(24); }

    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode mode) const override
    {
        std::string out = "Usage:\n";
        if (app->get_parent() == nullptr) {
            for (const CLI::App* sub : app->get_subcommands([](const CLI::App*) { return true; }))
                out += entry(*sub);
            out += "  kalvor-cli COMMAND --help\n"
                   "      The usage and options of one command.\n"
                   "  kalvor-cli --help | --version\n";
        } else {
            out += entry(*app);
            out += make_groups(app, mode);
        }
        // Adds a blank line before the closing note unless the text already ends in one;
        // "Usage:\n" makes out always longer than two chars.
        if (out.size() > 2 && out.compare(out.size() - 2, 2, "\n\n") != 0)
            out += "\n";
        return out + kClosingNote + app->get_footer();
    }
};

} // namespace

std::shared_ptr<CLI::FormatterBase> usageFormatter()
{
    return std::make_shared<UsageFormatter>();
}

CLI::App* addSubcommand(CLI::App& root, const std::string& name, const std::string& synopsis,
                        const std::string& explanation)
{
    CLI::App* sub = root.add_subcommand(name, synopsis + "\n" + explanation);
    // Unknown options and surplus names are told by kalvor-cli itself, in
    // its words, with this subcommand's usage.
    sub->allow_extras();
    return sub;
}

} // namespace kalvor::cli
