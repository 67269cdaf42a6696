// kalvor-cli play: a whole sequence played on a controller.
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

#include "app/batch_commands.h"
#include "app/configuration_commands.h"
#include "app/editor_state.h"
#include "app/main_form.h"
#include "app/modes.h"
#include "app/playback_commands.h"
#include "app/playback_progress_line.h"
#include "app/port_commands.h"
#include "app/sequence_files.h"
#include "audio/qt_sound_output.h"
#include "cli/cli_support.h"
#include "cli/stop_signals.h"
#include "cli/subcommands.h"
#include "link/clock.h"
#include "link/host_line.h"
#include "link/posix_serial.h"
#include "storage/ini_text.h"

namespace kalvor::cli {

namespace {

struct PlayArgs {
    std::string seq, port, config, baud, configDir = defaultConfigDir();
    int settleMs = -1; // not given
    bool noSound = false;
};

// The sequence's sound track on the sound card, where there is one; a play
// without it goes on, and says why once. The output needs a Qt application
// (no display), made only here.
struct CliSound {
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<audio::QtSoundOutput> output;
};

void prepareSound(EditorState& s, bool wanted, CliSound& sound)
{
    if (!s.sound.attached())
        return;
    if (!wanted) {
        s.sound.track.reset();
        return;
    }
    if (!s.sound.problem.empty()) {
        std::cerr << "kalvor-cli: note: playing without sound: " << s.sound.problem << "\n";
        s.sound.track.reset();
        return;
    }
    static int argc = 1;
    static char name[] = "kalvor-cli";
    static char* argv[] = {name, nullptr};
    sound.app = std::make_unique<QCoreApplication>(argc, argv);
    sound.output = std::make_unique<audio::QtSoundOutput>();
    if (!sound.output->available()) {
        std::cerr << "kalvor-cli: note: playing without sound: no audio output\n";
        s.sound.track.reset();
        return;
    }
    s.sound.output = sound.output.get();
}

// "Comm1".."Comm4" (any case): the port ports.ini maps, or 0 for a device path.
int commPortNumber(const std::string& port)
{
    if (port.size() != 5 || lowered(port.substr(0, 4)) != "comm" || port[4] < '1' || port[4] > '4')
        return 0;
    return port[4] - '0';
}

// A board that resets when its port opens listens only after a moment: the
// wait comes after the last opening, before the first byte, and a stop
// signal ends it.
void settle(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!gStop && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Shows how far a send has come on standard error, on one line.
void showPlayProgress(std::size_t sent, std::size_t total, int percent)
{
    std::fprintf(stderr, "\rPlaying: %zu of %zu bytes (%3d%%)", sent, total, percent);
}

// After a stop: what is queued in the driver drains (a fraction of a second
// at most, never cut inside a command), the exclusive-use flag is cleared and
// the port closed. Exit status 128 + the signal, as a shell reports it.
int stopped(SerialLine& device)
{
    device.close();
    std::cerr << "\nStopped.\n";
    return 128 + static_cast<int>(gStopSignal);
}

int runPlay(const PlayArgs& a)
{
    std::optional<int> baud;
    if (!a.baud.empty()) {
        baud = parseBaud(a.baud);
        if (!baud || (*baud != 2400 && *baud != 9600))
            throw UsageError("--baud takes 2400 or 9600");
    }
    if (a.seq.empty() || a.port.empty())
        throw UsageError("play needs SEQ.KLV and --port DEVICE");
    const std::string& port = a.port;
    if (port.rfind("/dev/ttyS", 0) == 0)
        std::cerr << "kalvor-cli: note: " << port << " is a built-in serial port; make sure no console runs on it.\n";

    catchStopSignals();
    EditorState s;
    TerminalPrompter prompter;
    SteadyClock clock;
    // CommN goes through ports.ini, with its device and its [settle] wait;
    // anything else is the device itself.
    const int comm = commPortNumber(port);
    std::unique_ptr<SerialLine> owned;
    if (comm)
        owned = std::make_unique<HostLine>(a.configDir);
    else
        owned = std::make_unique<PosixSerialLine>(port);
    SerialLine& device = *owned;
    PlaybackProgressLine line(device, s, showPlayProgress);
    s.prompter = &prompter;
    s.clock = &clock;
    s.line = &line;
    s.interrupt = &gStop;

    const CommandResult opened = openSequenceFile(s, a.seq);
    if (!opened)
        return openFailed(a.seq, opened);
    // Going On Line would put a limit in place of a position that is not a
    // number, unseen: such a file is refused before any port opens, with the
    // words export and plot use for it.
    if (const auto notNumbers = sequenceCellsNotNumbers(s); !notNumbers.empty())
        return fail("Cannot play: " + notANumberText(notNumbers.front()) + ".");
    repairAndTellUnknownCodes(s);
    CliSound sound;
    prepareSound(s, !a.noSound, sound);

    if (!a.config.empty()) {
        std::string error;
        const auto record = readConfigRecord(a.config, &error);
        if (!record)
            return fail(aboutFile("cannot read configuration", a.config, error));
        const CommandResult applied = applyConfigurationRecord(s, *record);
        if (!applied)
            return fail("cannot apply configuration " + a.config + ": " + applied.reason);
        if (comm)
            openCommPortAtBaud(s, comm, baud.value_or(s.robot.baudRate));
        else if (baud)
            reopenPortAtBaud(s, *baud);
    } else {
        openCommPortAtBaud(s, comm ? comm : 1, baud.value_or(9600));
    }
    // Applying a configuration opens its port too, so the line itself tells
    // whether one of the openings above succeeded.
    const CommandResult portOpen = lineOpened(s);
    if (!portOpen)
        return fail("cannot open port " + (portOpen.reason.empty() ? port : portOpen.reason));
    if (a.settleMs > 0)
        settle(a.settleMs);
    if (gStop)
        return stopped(device);

    if (!a.config.empty()) {
        const CommandResult onLine = goOnLine(s);
        if (gStop)
            return stopped(device);
        if (!onLine)
            return fail("cannot go On Line: " + onLine.status);
    } else {
        const CommandResult onLine = goOnLineAtFirstStep(s);
        if (!onLine)
            return gStop ? stopped(device) : fail(port + ": " + onLine.status);
    }

    std::cerr << "Playing " << a.seq << " (" << (s.grid.columnCount() - 2) << " steps) at " << s.robot.baudRate
              << " baud on " << port << (s.sound.attached() ? " with sound " + s.sound.track->file : std::string())
              << "\n";
    const CommandResult played = playSequence(s);
    if (gStop)
        return stopped(device);
    std::fprintf(stderr, "\n");
    if (!played)
        return fail(played.status.empty() ? "playing failed" : played.status);
    device.close();
    std::cerr << "Done.\n";
    return 0;
}

} // namespace

Subcommand addPlayCommand(CLI::App& root)
{
    auto a = std::make_shared<PlayArgs>();
    CLI::App* sub = addSubcommand(root, "play", "SEQ.KLV --port DEVICE [--config FILE.CFG] [--baud 2400|9600] [--settle MS] [--no-sound]",
                                  "Play a whole sequence on the controller at DEVICE. With a configuration\n"
                                  "the servos are first brought home and to the first step, as going On Line\n"
                                  "does; without one they are sent straight to the first step. DEVICE may\n"
                                  "be Comm1..Comm4, as ports.ini maps it, with its [settle] wait. --settle\n"
                                  "waits MS milliseconds after opening (boards that reset on opening).\n"
                                  "On Ctrl+C (or SIGTERM, SIGHUP) play stops after a whole command, lets the\n"
                                  "line empty and exits with 128 + the signal's number. A sequence with a\n"
                                  "sound track (kalvor-cli sound) plays it on the sound card, the line\n"
                                  "locked to it, unless --no-sound is given or there is no audio output.");
    sub->add_option("SEQ.KLV", a->seq, "the sequence");
    sub->add_option("--port", a->port, "the controller's serial device")->option_text("DEVICE");
    sub->add_option("--config", a->config, "the robot's configuration")->option_text("FILE.CFG");
    sub->add_option("--baud", a->baud, "the line's rate")->option_text("2400|9600");
    sub->add_option("--settle", a->settleMs, "wait after opening the port, before the first command")
        ->option_text("MS")
        ->check(CLI::Range(0, kMaxSettleMs));
    sub->add_flag("--no-sound", a->noSound, "play without the sequence's sound track");
    sub->add_option("--config-dir", a->configDir, "the folder whose ports.ini maps Comm1..Comm4")
        ->option_text("DIR");
    return {sub, [a] { return runPlay(*a); }};
}

} // namespace kalvor::cli
