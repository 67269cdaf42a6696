/*
 * Registers the show options on a CLI11 subcommand, storing them as text in a ShowSource, and
 * later turns them into board::ShowOptions and a ShowImage. The values are only checked inside
 * loadShow, when the command runs. A bad option value throws UsageError, so the caller's usage
 * handling reports it. A file that cannot be used returns false with a reason. addShowOptions must
 * be called before parsing, and loadShow after it.
 */
#include "cli/board_show_options.h"

#include <charconv>

#include "app/batch_commands.h"
#include "app/configuration_commands.h"
#include "app/editor_state.h"
#include "app/editor_trajectory.h"
#include "app/sequence_files.h"
#include "cli/cli_support.h"

namespace kalvor::cli {

// The options bind to fields of source by reference, so source must outlive the parse.
void addShowOptions(CLI::App* sub, ShowSource& source)
{
    sub->add_option("--config", source.config, "the robot's configuration (home positions)")
        ->option_text("FILE.CFG");
    sub->add_flag("--autostart", source.autostart, "play the show at power-up");
    sub->add_option("--loop", source.loops, "rounds to play (default 1)")->option_text("N|forever");
    sub->add_option("--pause", source.pause, "milliseconds between rounds (default 0)")->option_text("MS");
    sub->add_option("--end", source.end, "at the end hold the last step or go home (default hold)")
        ->option_text("hold|home");
}

bool loadShow(const ShowSource& source, board::ShowImage& show, int* baud, std::string& why)
{
    board::ShowOptions options;
    options.autostart = source.autostart;
    if (!board::parseLoops(source.loops, options.loops))
        throw UsageError("--loop takes a number of rounds or forever");
    const auto& p = source.pause;
    // The pause text must be entirely digits in 0..65535. The default "0" passes, while "1e3"
    // stops at 'e' and is refused.
    const auto r = std::from_chars(p.data(), p.data() + p.size(), options.pauseMs);
    if (r.ec != std::errc() || r.ptr != p.data() + p.size() || options.pauseMs < 0 || options.pauseMs > 65535)
        throw UsageError("--pause takes milliseconds, 0..65535");
    if (source.end != "hold" && source.end != "home")
        throw UsageError("--end takes hold or home");
    options.endHome = source.end == "home";

    // Each call works on its own EditorState, so nothing carries over between runs.
    EditorState s;
    const CommandResult opened = openSequenceFile(s, source.seq);
    if (!opened) {
        why = "cannot open " + source.seq + ": " + opened.reason;
        return false;
    }
    if (!source.config.empty()) {
        std::string error;
        const auto record = readConfigRecord(source.config, &error);
        if (!record) {
            why = aboutFile("cannot read configuration", source.config, error);
            return false;
        }
        const CommandResult applied = applyConfigurationRecord(s, *record);
        if (!applied) {
            why = "cannot apply configuration " + source.config + ": " + applied.reason;
            return false;
        }
    }
    // The rate is read after the configuration is applied, so it reflects the configuration when
    // one is given.
    if (baud)
        *baud = s.robot.baudRate;
    // why from buildShowFromBlock gets the sequence path put in front of it.
    if (!board::buildShowFromBlock(wholeSequenceBlock(s), s.lastDataCol(), s.robot, options, show, &why)) {
        why = source.seq + ": " + why;
        return false;
    }
    return true;
}

} // namespace kalvor::cli
