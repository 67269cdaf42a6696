// kalvor-cli export: the ASCII code files of a sequence, as the menu writes them.
#include <iostream>
#include <memory>

#include "app/editor_state.h"
#include "app/export_commands.h"
#include "app/sequence_files.h"
#include "cli/cli_support.h"
#include "cli/file_signals.h"
#include "cli/subcommands.h"

namespace kalvor::cli {

namespace {

struct ExportArgs {
    std::string seq, name;
};

// The stop-signal handlers are installed before anything is written. The prompter is attached so
// that messages raised while opening go to the terminal. Unknown interpolation codes are repaired
// before export, so the exported files hold only codes 0..3.
int runExport(const ExportArgs& a)
{
    if (a.seq.empty() || a.name.empty())
        throw UsageError("export needs SEQ.KLV and NAME");
    cleanUpFilesOnStop();
    EditorState s;
    TerminalPrompter prompter;
    s.prompter = &prompter;
    const CommandResult opened = openSequenceFile(s, a.seq);
    if (!opened)
        return openFailed(a.seq, opened);
    repairAndTellUnknownCodes(s);
    const CommandResult exported = exportAsciiCode(s, a.name);
    // A failure with no reason uses its status text as the message. One with a reason is reported
    // as "Data not saved: " followed by the reason.
    if (!exported)
        return fail(exported.reason.empty() ? exported.status : "Data not saved: " + exported.reason);
    // The status of a successful export goes to standard output.
    std::cout << exported.status << "\n";
    return 0;
}

} // namespace

Subcommand addExportCommand(CLI::App& root)
{
    // The shared_ptr keeps the bound fields alive until the run lambda is called.
    auto a = std::make_shared<ExportArgs>();
    CLI::App* sub = addSubcommand(root, "export", "SEQ.KLV NAME",
                                  "Write the ASCII code files of a sequence, as File > Export ASCII code...\n"
                                  "does when NAME is chosen: NAME.A24 or NAME.A96 gives that one file,\n"
                                  "any other NAME gives NAME.A24 and NAME.A96.");
    sub->add_option("SEQ.KLV", a->seq, "the sequence");
    sub->add_option("NAME", a->name, "the files' name");
    return {sub, [a] { return runExport(*a); }};
}

} // namespace kalvor::cli
