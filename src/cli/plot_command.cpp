// kalvor-cli plot: the Trajectories window's picture of a sequence, drawn
// without a display.
#include "cli/plot_command.h"

#include <QGuiApplication>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <regex>

#include "app/editor_state.h"
#include "app/editor_trajectory.h"
#include "cli/file_signals.h"
#include "motion/trajectory.h"
#include "plot/trajectory_export.h"
#include "app/batch_commands.h"
#include "app/configuration_commands.h"
#include "app/sequence_files.h"

namespace kalvor {

namespace {

int plotUsage(const std::string& message)
{
    std::cerr << "kalvor-cli: " << message << "\n\nUsage:\n" << kPlotUsage;
    return 2;
}

int plotFail(const std::string& message)
{
    std::cerr << "kalvor-cli: " << message << "\n";
    return 1;
}

} // namespace

int runPlot(const std::vector<std::string>& args)
{
    std::string seq, out, config;
    std::optional<int> baud;
    int width = 1200, height = 600;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--config") {
            if (!hasValue)
                return plotUsage("--config needs a file");
            config = args[++i];
        } else if (a == "--baud") {
            if (!hasValue || (args[i + 1] != "2400" && args[i + 1] != "9600"))
                return plotUsage("--baud takes 2400 or 9600");
            baud = std::atoi(args[++i].c_str());
        } else if (a == "--size") {
            std::smatch m;
            if (!hasValue || !std::regex_match(args[i + 1], m, std::regex("([0-9]{2,5})[xX]([0-9]{2,5})")))
                return plotUsage("--size takes WIDTHxHEIGHT, such as 1200x600");
            width = std::stoi(m[1]);
            height = std::stoi(m[2]);
            ++i;
        } else if (!a.empty() && a[0] == '-') {
            return plotUsage("unknown option " + a);
        } else if (seq.empty()) {
            seq = a;
        } else if (out.empty()) {
            out = a;
        } else {
            return plotUsage("unexpected argument " + a);
        }
    }
    if (seq.empty() || out.empty())
        return plotUsage("plot needs SEQ.KLV and OUT.png or OUT.svg");
    const QString outName = QString::fromLocal8Bit(out.c_str());
    if (!outName.endsWith(".png", Qt::CaseInsensitive) && !plot::isSvgName(outName))
        return plotUsage("the picture's name must end in .png or .svg");

    cleanUpFilesOnStop();
    EditorState s;
    const CommandResult opened = openSequenceFile(s, seq);
    if (!opened)
        return plotFail("cannot open " + seq + ": " + opened.reason);
    if (!config.empty()) {
        std::string error;
        const auto record = readConfigRecord(config, &error);
        if (!record)
            return plotFail("cannot read configuration " + config + ": " + error);
        // No line: nothing opens.
        const CommandResult applied = applyConfigurationRecord(s, *record);
        if (!applied)
            return plotFail("cannot apply configuration " + config + ": " + applied.reason);
    }
    if (baud)
        s.robot.baudRate = static_cast<std::int16_t>(*baud);

    // Fonts and painting need a GUI application, never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "kalvor-cli";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);

    Trajectory t;
    updateTrajectory(t, s);
    plot::PlotState st;
    QString why;
    if (!plot::savePicture(out, QSize(width, height), t, st, &why))
        return plotFail(why.toStdString());
    if (!t.failure().empty())
        std::cerr << "kalvor-cli: " << t.failure() << "\n";
    for (const auto& w : t.warnings())
        std::cout << "warning: " << w.text << "\n";
    std::cout << "Wrote " << out << " (" << width << "x" << height << ", " << t.steps() << " steps at "
              << s.robot.baudRate << " baud).\n";
    return t.failure().empty() ? 0 : 1;
}

} // namespace kalvor
