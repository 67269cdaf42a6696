// kalvor-cli board-send: a sequence stored as a show on a board running our
// firmware.
#include <cstdio>
#include <iostream>
#include <memory>

#include "board/board_session.h"
#include "board/posix_board_port.h"
#include "cli/board_show_options.h"
#include "cli/cli_support.h"
#include "cli/subcommands.h"

namespace kalvor::cli {

namespace {

// baud is kept as text so that "not given" (empty) can be told apart and the value checked when
// the command runs. settleMs defaults to 2000.
struct BoardSendArgs {
    ShowSource source;
    std::string port, baud;
    int settleMs = 2000;
};

int runBoardSend(const BoardSendArgs& a)
{
    if (a.source.seq.empty() || a.port.empty())
        throw UsageError("board-send needs SEQ.KLV and --port DEVICE");
    // parseBaud accepts any whole number in 50..32767, and the following test then narrows it to
    // 2400 or 9600. An empty baud leaves the optional unset.
    std::optional<int> baud;
    if (!a.baud.empty()) {
        baud = parseBaud(a.baud);
        if (!baud || (*baud != 2400 && *baud != 9600))
            throw UsageError("--baud takes 2400 or 9600");
    }
    // CLI11 has already parsed settleMs as an int; only its range is checked here.
    if (a.settleMs < 0 || a.settleMs > 10000)
        throw UsageError("--settle takes milliseconds, 0..10000");
    board::ShowImage show;
    // loadShow overwrites configBaud with the robot's rate once the sequence and configuration are
    // loaded, before the value is used.
    int configBaud = 9600;
    std::string why;
    if (!loadShow(a.source, show, &configBaud, why))
        return fail(why);
    board::PosixBoardPort port;
    // An explicit --baud takes precedence over the configuration's rate.
    if (!port.open(a.port, baud.value_or(configBaud), a.settleMs, &why))
        return fail(why);
    // Progress is shown as byte counts on one rewritten stderr line.
    const bool sent = board::uploadShow(port, show, &why, [](std::size_t done, std::size_t total) {
        std::fprintf(stderr, "\rSending: %zu of %zu bytes", done, total);
    });
    std::fprintf(stderr, "\n");
    if (!sent)
        return fail(a.port + ": " + why);
    std::cout << "Sent " << show.steps << " steps (" << show.bytes.size() << " bytes) to " << a.port
              << "; read back and confirmed.\n";
    return 0;
}

} // namespace

Subcommand addBoardSendCommand(CLI::App& root)
{
    // The shared_ptr keeps the bound values alive from parsing until the run lambda is called.
    auto a = std::make_shared<BoardSendArgs>();
    CLI::App* sub = addSubcommand(
        root, "board-send",
        "SEQ.KLV --port DEVICE [--config FILE.CFG] [--baud 2400|9600] [--settle MS]\n"
        "           [--autostart] [--loop N|forever] [--pause MS] [--end hold|home]",
        "Store the sequence as a show on a board running Kalvor's firmware: it plays\n"
        "at power-up (--autostart) or on its start button, alone. Each block is\n"
        "confirmed and the show read back; a show that does not fit is refused\n"
        "before anything is sent, and an upload cut short leaves the old show.");
    sub->add_option("SEQ.KLV", a->source.seq, "the sequence");
    sub->add_option("--port", a->port, "the board's serial device")->option_text("DEVICE");
    sub->add_option("--baud", a->baud, "the line's rate (default the configuration's)")->option_text("2400|9600");
    sub->add_option("--settle", a->settleMs, "wait after opening the port (default 2000)")->option_text("MS");
    addShowOptions(sub, a->source);
    return {sub, [a] { return runBoardSend(*a); }};
}

} // namespace kalvor::cli
