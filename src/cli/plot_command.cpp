// kalvor-cli plot: the Trajectories window's picture of a sequence, drawn
// without a display.
#include "cli/plot_command.h"

#include <QGuiApplication>

#include <charconv>
#include <iostream>
#include <memory>

#include "app/batch_commands.h"
#include "app/configuration_commands.h"
#include "app/editor_state.h"
#include "app/editor_trajectory.h"
#include "app/sequence_files.h"
#include "app/sound_commands.h"
#include "cli/cli_support.h"
#include "cli/file_signals.h"
#include "cli/subcommands.h"
#include "motion/trajectory.h"
#include "plot/trajectory_export.h"

namespace kalvor::cli {

namespace {

// Small enough for a picture in memory (a PNG is painted whole first).
constexpr int kMinSide = 10;
// parsePictureSize refuses any side outside kMinSide..kMaxSide, so the largest picture it lets
// through is 16384 by 16384 pixels.
constexpr int kMaxSide = 16384;

// Filled in by the parser before runPlot is called; size stays 1200x600 unless --size parsed, and
// an empty baud leaves the rate the sequence or configuration gives.
struct PlotArgs {
    std::string seq, out, config, baud;
    PictureSize size{1200, 600};
};

int runPlot(const PlotArgs& a)
{
    // The rate is compared as text, so only the exact strings 2400 and 9600 pass, and the
    // std::stoi on it further down cannot throw.
    if (!a.baud.empty() && a.baud != "2400" && a.baud != "9600")
        throw UsageError("--baud takes 2400 or 9600");
    if (a.seq.empty() || a.out.empty())
        throw UsageError("plot needs SEQ.KLV and OUT.png or OUT.svg");
    const QString outName = QString::fromLocal8Bit(a.out.c_str());
    // The .png test ignores case; whether a name counts as SVG is left to plot::isSvgName.
    if (!outName.endsWith(".png", Qt::CaseInsensitive) && !plot::isSvgName(outName))
        throw UsageError("the picture's name must end in .png or .svg");
    // Before anything is loaded: a FIFO would block the writer, a device
    // would be replaced.
    if (const auto refused = outputRefusal(a.out))
        return fail(*refused);

    cleanUpFilesOnStop();
    EditorState s;
    const CommandResult opened = openSequenceFile(s, a.seq);
    if (!opened)
        return openFailed(a.seq, opened);
    repairAndTellUnknownCodes(s);
    // The configuration is applied onto the state the sequence was just read into.
    if (!a.config.empty()) {
        std::string error;
        const auto record = readConfigRecord(a.config, &error);
        if (!record)
            return fail(aboutFile("cannot read configuration", a.config, error));
        // No line: nothing opens.
        const CommandResult applied = applyConfigurationRecord(s, *record);
        if (!applied)
            return fail("cannot apply configuration " + a.config + ": " + applied.reason);
    }
    // Set after the sequence and any configuration, so --baud wins: a configuration at 2400 with
    // --baud 9600 is plotted at 9600.
    if (!a.baud.empty())
        s.robot.baudRate = static_cast<std::int16_t>(std::stoi(a.baud));

    // Fonts and painting need a GUI application, never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // argc and argv stay in scope as long as app does, as Qt needs them valid for the
    // application's whole life.
    int argc = 1;
    char name[] = "kalvor-cli";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);

    Trajectory t;
    updateTrajectory(t, s);
    plot::PlotState st;
    // The sound track's lane, when the sequence has one.
    if (s.sound.attached()) {
        st.sound = soundWaveform(s);
        st.soundOffset = s.sound.offsetSeconds();
        // A missing waveform does not stop the picture: the problem goes into the plot as a note
        // and to standard error.
        if (!st.sound) {
            st.soundNote = QString::fromStdString(s.sound.problem);
            std::cerr << "kalvor-cli: sound not drawn: " << s.sound.problem << "\n";
        }
    }
    QString why;
    if (!plot::savePicture(a.out, QSize(a.size.width, a.size.height), t, st, &why))
        return fail(why.toStdString());
    // A failed trajectory still gets its picture written; the failure is told here and turns the
    // exit status to 1 below.
    if (!t.failure().empty())
        std::cerr << "kalvor-cli: " << t.failure() << "\n";
    for (const auto& w : t.warnings())
        std::cout << "warning: " << w.text << "\n";
    std::cout << "Wrote " << a.out << " (" << a.size.width << "x" << a.size.height << ", " << t.steps()
              << " steps at " << s.robot.baudRate << " baud).\n";
    return t.failure().empty() ? 0 : 1;
}

} // namespace

std::optional<PictureSize> parsePictureSize(const std::string& text)
{
    // The first x or X splits the text: "1200x600" gives "1200" and "600", while "12x34x56" leaves
    // "34x56" as the height, which fails.
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos)
        return std::nullopt;
    const auto side = [](std::string_view digits) -> std::optional<int> {
        int v = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        // Each side must be digits only, with nothing left over, and within range: "9x600" fails
        // on 9, "x600" on the empty width.
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || v < kMinSide ||
            v > kMaxSide)
            return std::nullopt;
        return v;
    };
    const std::string_view all(text);
    const auto w = side(all.substr(0, x));
    const auto h = side(all.substr(x + 1));
    if (!w || !h)
        return std::nullopt;
    return PictureSize{*w, *h};
}

Subcommand addPlotCommand(CLI::App& root)
{
    auto a = std::make_shared<PlotArgs>();
    CLI::App* sub =
        addSubcommand(root, "plot", "SEQ.KLV OUT.png|OUT.svg [--config FILE.CFG] [--baud 2400|9600] [--size WxH]",
                      "Draw the sequence's trajectories, as the Trajectories window shows them,\n"
                      "into a PNG or SVG picture (1200x600 unless --size says otherwise), with\n"
                      "the waveform of its sound track under the curves when it has one.");
    sub->add_option("SEQ.KLV", a->seq, "the sequence");
    sub->add_option("OUT", a->out, "the picture, .png or .svg");
    sub->add_option("--config", a->config, "the robot's configuration")->option_text("FILE.CFG");
    sub->add_option("--baud", a->baud, "the line's rate")->option_text("2400|9600");
    // Parsed while the command line is read, so a bad --size is the parser's own validation error
    // before runPlot runs, and a->size changes only on success.
    sub->add_option_function<std::string>(
           "--size",
           [a](const std::string& text) {
               const auto size = parsePictureSize(text);
               if (!size)
                   throw CLI::ValidationError("--size", "takes WIDTHxHEIGHT, each 10 to 16384, such as 1200x600; not " + text);
               a->size = *size;
           },
           "the picture's size in pixels")
        ->option_text("WxH");
    // The lambda keeps the shared arguments alive after this function returns, so runPlot reads
    // the values the parser filled in.
    return {sub, [a] { return runPlot(*a); }};
}

} // namespace kalvor::cli
