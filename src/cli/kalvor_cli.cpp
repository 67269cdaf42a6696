// kalvor-cli: Kalvor without a display. Exports a sequence's command stream,
// plays a sequence on a controller, or simulates a controller on a
// pseudo-terminal.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/session.h"
#include "cli/plot_command.h"
#include "link/clock.h"
#include "link/modes.h"
#include "link/posix_serial.h"
#include "link/pty_controller.h"
#include "link/ssc_port.h"
#include "motion/export_ascii.h"
#include "motion/playback.h"
#include "sequence/numbers.h"
#include "storage/config_file.h"
#include "storage/data_file.h"

using namespace kalvor;

namespace {

const char* kUsage =
    "Usage:\n"
    "  kalvor-cli export SEQ.KLV NAME\n"
    "      Write the ASCII code files of a sequence, as File > Export ASCII code...\n"
    "      does when NAME is chosen: NAME.A24 or NAME.A96 gives that one file,\n"
    "      any other NAME gives NAME.A24 and NAME.A96.\n"
    "  kalvor-cli play SEQ.KLV --port DEVICE [--config FILE.CFG] [--baud 2400|9600]\n"
    "      Play a whole sequence on the controller at DEVICE. With a configuration\n"
    "      the servos are first brought home and to the first step, as going On Line\n"
    "      does; without one they are sent straight to the first step.\n"
    "  kalvor-cli simulate [--baud N]\n"
    "      Start a virtual SSC controller on a pseudo-terminal, print its device\n"
    "      path and every command it receives, until interrupted.\n"
    "  kalvor-cli --help\n";

int fail(const std::string& message)
{
    std::cerr << "kalvor-cli: " << message << "\n";
    return 1;
}

int usageError(const std::string& message)
{
    std::cerr << "kalvor-cli: " << message << "\n\n" << kUsage;
    return 2;
}

// Message boxes go to standard error and take their default answer; file
// dialogs are never wanted here and count as Cancel.
class TerminalPrompter : public Prompter {
public:
    MsgAnswer messageBox(const MessageBoxRequest& r) override
    {
        std::cerr << "kalvor-cli: " << r.title << ": " << r.text << "\n";
        return r.defaultButton;
    }
    std::optional<std::string> openFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> saveFile(const FileDialogRequest&) override { return std::nullopt; }
};

bool loadSequence(Session& s, const std::string& path, std::string& error)
{
    if (!readDataRecord(path, &error))
        return false;
    if (!openDataFile(s, path)) {
        error = s.view.status;
        return false;
    }
    return true;
}

int cmdExport(const std::vector<std::string>& args)
{
    if (args.size() != 2)
        return usageError("export needs SEQ.KLV and NAME");
    Session s;
    TerminalPrompter prompter;
    s.prompter = &prompter;
    std::string error;
    if (!loadSequence(s, args[0], error))
        return fail("cannot open " + args[0] + ": " + error);
    if (!exportAscii(s, args[1]))
        return fail("export failed: " + s.view.status);
    std::cout << s.view.status << "\n";
    return 0;
}

// Shows how far a send has come, from the bytes that pass to the line.
class ProgressLine : public SerialLine {
public:
    ProgressLine(SerialLine& inner, const Session& s) : inner_(inner), s_(s) {}
    bool open(int port, const std::string& settings, int size, std::string* error) override
    {
        return inner_.open(port, settings, size, error);
    }
    void close() override { inner_.close(); }
    bool isOpen() const override { return inner_.isOpen(); }
    bool setSettings(const std::string& settings) override { return inner_.setSettings(settings); }
    std::string currentSettings() const override { return inner_.currentSettings(); }
    int currentOutBufferSize() const override { return inner_.currentOutBufferSize(); }
    int bytesWaiting() override { return inner_.bytesWaiting(); }
    bool drain() override { return inner_.drain(); }
    bool write(std::string_view bytes) override
    {
        const bool ok = inner_.write(bytes);
        if (s_.view.status == "Playing movement...") {
            sent_ += bytes.size();
            const std::size_t total = s_.vars.OutputStream.size();
            if (total)
                std::fprintf(stderr, "\rPlaying: %zu of %zu bytes (%3.0f%%)", sent_, total,
                             100.0 * static_cast<double>(sent_) / static_cast<double>(total));
        }
        return ok;
    }

private:
    SerialLine& inner_;
    const Session& s_;
    std::size_t sent_ = 0;
};

std::optional<int> parseBaud(const std::string& text)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < 50 || v > 32767)
        return std::nullopt;
    return static_cast<int>(v);
}

int cmdPlay(const std::vector<std::string>& args)
{
    std::string seq, port, config;
    std::optional<int> baud;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        if (a == "--port") {
            if (!value(port))
                return usageError("--port needs a device");
        } else if (a == "--config") {
            if (!value(config))
                return usageError("--config needs a file");
        } else if (a == "--baud") {
            std::string b;
            if (!value(b) || !(baud = parseBaud(b)) || (*baud != 2400 && *baud != 9600))
                return usageError("--baud takes 2400 or 9600");
        } else if (!a.empty() && a[0] == '-') {
            return usageError("unknown option " + a);
        } else if (seq.empty()) {
            seq = a;
        } else {
            return usageError("unexpected argument " + a);
        }
    }
    if (seq.empty() || port.empty())
        return usageError("play needs SEQ.KLV and --port DEVICE");
    if (port.rfind("/dev/ttyS", 0) == 0)
        std::cerr << "kalvor-cli: note: " << port << " is a built-in serial port; make sure no console runs on it.\n";

    Session s;
    TerminalPrompter prompter;
    SteadyClock clock;
    PosixSerialLine device(port);
    ProgressLine line(device, s);
    s.prompter = &prompter;
    s.clock = &clock;
    s.line = &line;

    std::string error;
    if (!loadSequence(s, seq, error))
        return fail("cannot open " + seq + ": " + error);

    if (!config.empty()) {
        const auto record = readConfigRecord(config, &error);
        if (!record)
            return fail("cannot read configuration " + config + ": " + error);
        try {
            GetConfig(s, record->settings, record->captions);
        } catch (const std::exception& e) {
            return fail("cannot apply configuration " + config + ": " + e.what());
        }
        if (baud) {
            s.vars.BaudRate = static_cast<std::int16_t>(*baud);
            OpenPort(s);
        }
    } else {
        s.vars.BaudRate = static_cast<std::int16_t>(baud.value_or(9600));
        s.vars.CommPortNumber = 1;
        OpenPort(s);
    }
    if (!line.isOpen())
        return fail("cannot open port " + port);

    if (!config.empty()) {
        selectOnLine(s);
        if (!s.onLine())
            return fail("cannot go On Line: " + s.view.status);
    } else {
        // Without limits or home positions, the servos go straight to the
        // first step, where the stream expects them.
        std::string first;
        for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
            const auto v = readCellInt16(s.Grid1.cell(r, 1));
            const int p = std::clamp(v ? static_cast<int>(*v) : 0, 0, 255);
            first += {static_cast<char>(255), static_cast<char>(r - 4), static_cast<char>(p)};
        }
        if (!line.write(first))
            return fail("the port failed");
        s.view.optOnLine = true;
        s.view.optOffLine = false;
    }

    std::cerr << "Playing " << seq << " (" << (s.Grid1.Cols() - 2) << " steps) at " << s.vars.BaudRate
              << " baud on " << port << "\n";
    cmdPlay_Click(s);
    const bool done = s.view.status == "Done.";
    if (done)
        line.drain(); // let the last piece leave before the port closes
    std::fprintf(stderr, "\n");
    if (!done)
        return fail(s.view.status.empty() ? "playing failed" : s.view.status);
    std::cerr << "Done.\n";
    return 0;
}

std::atomic<bool> gStop{false};
void onSignal(int) { gStop = true; }

int cmdSimulate(const std::vector<std::string>& args)
{
    int baud = 9600;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--baud" && i + 1 < args.size()) {
            const auto b = parseBaud(args[++i]);
            if (!b)
                return usageError("--baud takes a rate such as 2400 or 9600");
            baud = *b;
        } else {
            return usageError("unexpected argument " + args[i]);
        }
    }
    SteadyClock clock;
    const double t0 = clock.seconds();
    PtyController board([&](const PtyController::Received& r) {
        std::printf("%10.4f  servo %d  position %3d\n", r.time - t0, r.servo, r.position);
        std::fflush(stdout);
    });
    std::string error;
    if (!board.start(&error))
        return fail("cannot start the virtual controller: " + error);
    std::printf("Virtual SSC controller on %s (%d baud, %d commands a second). Ctrl+C stops it.\n",
                board.devicePath().c_str(), baud, baud / 30);
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!gStop)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    board.stop();
    std::printf("Stopped after %zu commands.\n", board.received().size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usageError("no command given");
    const std::string cmd = args.front();
    args.erase(args.begin());
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::cout << kUsage << kPlotUsage;
        return 0;
    }
    try {
        if (cmd == "export")
            return cmdExport(args);
        if (cmd == "play")
            return cmdPlay(args);
        if (cmd == "simulate")
            return cmdSimulate(args);
        if (cmd == "plot")
            return cmdPlot(args);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return usageError("unknown command " + cmd);
}
