// kalvor-cli board-image: the firmware with a show built into flash, for
// avrdude.
#include <iostream>
#include <memory>

#include "board/flash_image.h"
#include "cli/board_show_options.h"
#include "cli/cli_support.h"
#include "cli/subcommands.h"
#include "storage/atomic_file.h"
#include "storage/file_io.h"

namespace kalvor::cli {

namespace {

// source holds the values of the shared show options; out and firmware are bound directly by
// CLI11.
struct BoardImageArgs {
    ShowSource source;
    std::string out, firmware;
};

// The installed firmware, else the one built in the source tree.
std::string defaultFirmware()
{
    std::string bytes;
    if (readWholeFile(KALVOR_INSTALLED_FIRMWARE_HEX, bytes))
        return KALVOR_INSTALLED_FIRMWARE_HEX;
    return KALVOR_SOURCE_FIRMWARE_HEX;
}

// The checks run in this order so that a missing name throws UsageError and an unusable output
// path is refused before the show is built or the firmware is read. Passing nullptr to loadShow
// skips the baud rate, which an image does not use.
int runBoardImage(const BoardImageArgs& a)
{
    if (a.source.seq.empty() || a.out.empty())
        throw UsageError("board-image needs SEQ.KLV and OUT.hex");
    if (const auto refusal = outputRefusal(a.out))
        return fail(*refusal);
    board::ShowImage show;
    std::string why;
    // File problems come back through why with exit status 1, while bad option values throw from
    // inside loadShow.
    if (!loadShow(a.source, show, nullptr, why))
        return fail(why);
    const std::string firmwarePath = a.firmware.empty() ? defaultFirmware() : a.firmware;
    std::string firmware;
    if (!readWholeFile(firmwarePath, firmware, &why))
        return fail("cannot read the firmware " + firmwarePath + ": " + why);
    std::string hex;
    if (!board::addShowToHex(firmware, show, hex, &why))
        return fail(firmwarePath + ": " + why);
    // An output that fails to write is reported with its path; the image is written through
    // writeFileAtomically.
    if (!writeFileAtomically(a.out, hex, &why))
        return fail("cannot write " + a.out + ": " + why);
    std::cout << "Wrote " << a.out << ": the firmware and a show of " << show.steps << " steps ("
              << show.bytes.size() << " of " << (board::kFlashShowEnd - board::kFlashShowAddress)
              << " bytes of flash for shows).\n";
    return 0;
}

} // namespace

Subcommand addBoardImageCommand(CLI::App& root)
{
    // The argument struct is held in a shared_ptr that both the CLI11 option bindings and the run
    // lambda capture, so the parsed values are still alive when run is called after parsing.
    auto a = std::make_shared<BoardImageArgs>();
    CLI::App* sub = addSubcommand(
        root, "board-image",
        "SEQ.KLV OUT.hex [--config FILE.CFG] [--firmware SSC8.hex]\n"
        "           [--autostart] [--loop N|forever] [--pause MS] [--end hold|home]",
        "Write a flash image for avrdude: Kalvor's firmware with the sequence built\n"
        "in as a show of any length, played at power-up (--autostart) or on the\n"
        "board's start button.");
    sub->add_option("SEQ.KLV", a->source.seq, "the sequence");
    sub->add_option("OUT.hex", a->out, "the image to write");
    sub->add_option("--firmware", a->firmware, "the firmware (default the installed ssc8.hex)")
        ->option_text("SSC8.hex");
    // The sequence, configuration and show options are bound into a->source, which loadShow reads
    // later.
    addShowOptions(sub, a->source);
    return {sub, [a] { return runBoardImage(*a); }};
}

} // namespace kalvor::cli
