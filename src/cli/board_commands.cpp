/*
 * Runs the board-send and board-image commands from a hand-parsed argument list. Both commands
 * call parse, which fills a BoardArgs, and then loadShow, which opens the sequence into a fresh
 * EditorState, applies any configuration and builds a board::ShowImage. board-send then opens the
 * serial port and uploads the show. board-image merges the show into a firmware HEX file and
 * writes the result atomically. Command-line problems go through usage with exit status 2, and
 * everything else goes through failed with status 1.
 */
#include "cli/board_commands.h"

#include <charconv>
#include <iostream>
#include <optional>

#include "app/batch_commands.h"
#include "app/configuration_commands.h"
#include "app/editor_state.h"
#include "app/editor_trajectory.h"
#include "app/sequence_files.h"
#include "board/board_session.h"
#include "board/flash_image.h"
#include "board/posix_board_port.h"
#include "board/show_image.h"
#include "storage/atomic_file.h"
#include "storage/file_io.h"

namespace kalvor {

namespace {

// The usage line depends on the command: "board-send" shows its port, baud and settle options, and
// any other command gets the board-image form.
int usage(const std::string& command, const std::string& why)
{
    std::cerr << "kalvor-cli: " << why << "\n"
              << "Usage: kalvor-cli " << command
              << (command == "board-send" ? " SEQ.KLV --port DEVICE [--baud 2400|9600] [--settle MS]"
                                          : " SEQ.KLV OUT.hex [--firmware SSC8.hex]")
              << " [--config FILE.CFG]\n"
                 "       [--autostart] [--loop N|forever] [--pause MS] [--end hold|home]\n";
    return 2;
}

int failed(const std::string& why)
{
    std::cerr << "kalvor-cli: " << why << "\n";
    return 1;
}

// A value is accepted only when from_chars consumes every character and the result lies in
// low..high. For 0..65535, "1500" gives 1500. "15ms" stops at 'm' and fails the end check. "-1"
// parses but fails the range check. An empty string fails with an error code.
std::optional<int> number(const std::string& text, int low, int high)
{
    int v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v < low || v > high)
        return std::nullopt;
    return v;
}

// names keeps the positional arguments in order: the sequence first, then the output HEX for
// board-image. baud stays empty unless --baud is given, so board-send can fall back to the
// configuration's rate.
struct BoardArgs {
    std::vector<std::string> names;
    std::string config, port, firmware;
    std::optional<int> baud;
    int settleMs = 2000;
    board::ShowOptions show;
};

// Parses the options shared by both commands; an empty result is success.
std::string parse(const std::vector<std::string>& args, BoardArgs& a)
{
    // After "--", every later argument is taken as a name, even one that starts with '-'.
    bool namesOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& s = args[i];
        // Takes the next argument as the option's value and moves i past it. At the end of the
        // list it returns false and leaves out untouched, so the caller reports the missing value.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (namesOnly || s.empty() || s[0] != '-') {
            a.names.push_back(s);
        } else if (s == "--") {
            namesOnly = true;
        } else if (s == "--autostart") {
            a.show.autostart = true;
        } else if (s == "--loop") {
            if (!value(v) || !board::parseLoops(v, a.show.loops))
                return "--loop takes a number of rounds or forever";
        } else if (s == "--pause") {
            // When no value follows, ms is empty, so one message covers both a missing value and a
            // bad one.
            const auto ms = value(v) ? number(v, 0, 65535) : std::nullopt;
            if (!ms)
                return "--pause takes milliseconds, 0..65535";
            a.show.pauseMs = *ms;
        } else if (s == "--end") {
            if (!value(v) || (v != "hold" && v != "home"))
                return "--end takes hold or home";
            a.show.endHome = v == "home";
        } else if (s == "--config") {
            if (!value(a.config))
                return "--config needs a file";
        } else if (s == "--port") {
            if (!value(a.port))
                return "--port needs a device";
        } else if (s == "--firmware") {
            if (!value(a.firmware))
                return "--firmware needs a HEX file";
        } else if (s == "--baud") {
            // The range 2400..9600 still lets through values such as 4800, which the second test
            // refuses.
            const auto b = value(v) ? number(v, 2400, 9600) : std::nullopt;
            if (!b || (*b != 2400 && *b != 9600))
                return "--baud takes 2400 or 9600";
            a.baud = *b;
        } else if (s == "--settle") {
            const auto ms = value(v) ? number(v, 0, 10000) : std::nullopt;
            if (!ms)
                return "--settle takes milliseconds, 0..10000";
            a.settleMs = *ms;
        } else {
            // Only the first problem is reported. A repeated option keeps its last value, so
            // "--pause 10 --pause 20" leaves 20.
            return "unknown option " + s;
        }
    }
    return {};
}

// The show as Play all Sequence plays the file with the configuration.
bool loadShow(const BoardArgs& a, EditorState& s, board::ShowImage& show, std::string& why)
{
    // Both callers check that names holds at least one entry before calling.
    const CommandResult opened = openSequenceFile(s, a.names[0]);
    if (!opened) {
        why = "cannot open " + a.names[0] + ": " + opened.reason;
        return false;
    }
    // The configuration is applied to the opened state, so the s.robot passed to
    // buildShowFromBlock below carries its settings.
    if (!a.config.empty()) {
        std::string error;
        const auto record = readConfigRecord(a.config, &error);
        if (!record) {
            why = "cannot read configuration " + a.config + ": " + error;
            return false;
        }
        const CommandResult applied = applyConfigurationRecord(s, *record);
        if (!applied) {
            why = "cannot apply configuration " + a.config + ": " + applied.reason;
            return false;
        }
    }
    // The show covers the whole sequence up to the last data column. On failure,
    // buildShowFromBlock has already filled why, and the sequence name is put in front of it.
    if (!board::buildShowFromBlock(wholeSequenceBlock(s), s.lastDataCol(), s.robot, a.show, show, &why)) {
        why = a.names[0] + ": " + why;
        return false;
    }
    return true;
}

// readWholeFile is used only to see whether the installed HEX exists. The source-tree path is
// returned without a check, so if that file is absent too, the caller's own read reports it.
std::string defaultFirmware()
{
    // The installed firmware, else the one built in the source tree.
    std::string bytes;
    if (readWholeFile(KALVOR_INSTALLED_FIRMWARE_HEX, bytes))
        return KALVOR_INSTALLED_FIRMWARE_HEX;
    return KALVOR_SOURCE_FIRMWARE_HEX;
}

} // namespace

int runBoardSend(const std::vector<std::string>& args)
{
    BoardArgs a;
    if (const std::string bad = parse(args, a); !bad.empty())
        return usage("board-send", bad);
    // board-send takes exactly one name and needs a port.
    if (a.names.size() != 1 || a.port.empty())
        return usage("board-send", "board-send needs SEQ.KLV and --port DEVICE");
    EditorState s;
    board::ShowImage show;
    std::string why;
    if (!loadShow(a, s, show, why))
        return failed(why);
    board::PosixBoardPort port;
    // An explicit --baud wins; otherwise the rate in s.robot is used, as loadShow left it after
    // any configuration.
    const int baud = a.baud ? *a.baud : s.robot.baudRate;
    if (!port.open(a.port, baud, a.settleMs, &why))
        return failed(why);
    // Progress is shown in whole percent, for example 384 of 1024 bytes gives 37%. The "\r"
    // rewrites the same terminal line each time.
    const bool sent = board::uploadShow(port, show, &why, [](std::size_t done, std::size_t total) {
        std::cerr << "\rSending " << done * 100 / total << "%" << std::flush;
    });
    // Ends the progress line whether or not the upload succeeded.
    std::cerr << "\n";
    if (!sent)
        return failed(a.port + ": " + why);
    std::cout << "Sent " << show.steps << " steps (" << show.bytes.size() << " bytes) to " << a.port
              << "; read back and confirmed.\n";
    return 0;
}

int runBoardImage(const std::vector<std::string>& args)
{
    BoardArgs a;
    if (const std::string bad = parse(args, a); !bad.empty())
        return usage("board-image", bad);
    // board-image takes exactly two names: the sequence and the output file.
    if (a.names.size() != 2)
        return usage("board-image", "board-image needs SEQ.KLV and OUT.hex");
    EditorState s;
    board::ShowImage show;
    std::string why;
    if (!loadShow(a, s, show, why))
        return failed(why);
    // --firmware replaces the firmware lookup completely.
    const std::string firmwarePath = a.firmware.empty() ? defaultFirmware() : a.firmware;
    std::string firmware;
    if (!readWholeFile(firmwarePath, firmware, &why))
        return failed("cannot read the firmware " + firmwarePath + ": " + why);
    std::string hex;
    if (!board::addShowToHex(firmware, show, hex, &why))
        return failed(firmwarePath + ": " + why);
    if (!writeFileAtomically(a.names[1], hex, &why))
        return failed("cannot write " + a.names[1] + ": " + why);
    // The capacity shown is the flash range set aside for shows, kFlashShowEnd minus
    // kFlashShowAddress.
    std::cout << "Wrote " << a.names[1] << ": the firmware and a show of " << show.steps << " steps ("
              << show.bytes.size() << " of " << (board::kFlashShowEnd - board::kFlashShowAddress)
              << " bytes of flash for shows).\n";
    return 0;
}

} // namespace kalvor
