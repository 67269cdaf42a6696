// Kalvor: the editor and player. Options: --config-dir DIR; a file to open.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include <array>
#include <cmath>
#include <csignal>
#include <memory>
#include <string>

#include "app/main_form.h"
#include "app/editor_state.h"
#include "app/recovery.h"
#include "audio/qt_sound_output.h"
#include "desktop/first_run.h"
#include "devices/alsa_midi.h"
#include "devices/sdl_controllers.h"
#include "desktop/user_folders.h"
#include "link/clock.h"
#include "link/host_line.h"
#include "ui/bar_markers.h"
#include "ui/desktop_integration.h"
#include "ui/file_names.h"
#include "ui/live_controls_dialog.h"
#include "ui/live_drive_runner.h"
#include "link/played_line.h"
#include "ui/main_window.h"
#include "ui/qt_prompter.h"
#include "ui/trajectory_window.h"
#include "ui/screen_fit.h"
#include "ui/virtual_board_presence.h"

int main(int argc, char** argv)
{
    // A file over the size limit (ulimit -f) fails its write with "file too
    // large", which the save reports, instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kalvor");
    QApplication::setApplicationVersion("2.0");
    // The settings file must stay out of the configuration folder, whose
    // absence is what marks a first run.
    QApplication::setOrganizationName("kalvor.org");
    QApplication::setDesktopFileName("org.kalvor.Kalvor");

    QCommandLineParser parser;
    parser.setApplicationDescription("Servo motion sequence editor and player for the SSC controller.");
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption configDir("config-dir", "Use DIR as the configuration folder (holds Default.CFG and ports.ini).",
                                 "DIR");
    parser.addOption(configDir);
    parser.addPositionalArgument("file", "A sequence (.KLV) to open, or a configuration (.CFG) to import.", "[file]");
    parser.process(app);

    kalvor::EditorState session;
    session.configDir = parser.isSet(configDir) ? parser.value(configDir).toStdString() : kalvor::defaultConfigDir();
    // A first start makes the configuration folder from the shipped demo: next
    // to the program when installed, else the one of the source tree.
    const QString appDir = QCoreApplication::applicationDirPath();
    const std::string demo = kalvor::findDemoConfig({
        QDir(appDir).filePath("../share/kalvor/config").toStdString(),
        KALVOR_INSTALLED_DEMO,
        KALVOR_SOURCE_DEMO,
    });
    std::string firstRunError;
    const bool created = kalvor::createConfigFolder(session.configDir, demo, &firstRunError);
    // Data dialogs start among the demo sequences (the checkout's when run
    // from the build tree) or in the user's documents until a data file has
    // been opened or saved; then in the folder of the last one.
    const bool inBuildTree = QDir(appDir).canonicalPath().startsWith(QDir(KALVOR_BUILD_DIR).canonicalPath());
    const std::string installedSequences = QDir(appDir).filePath("../share/kalvor/sequences").toStdString();
    session.demoSequencesFolder = inBuildTree
        ? kalvor::firstExistingFolder({KALVOR_SOURCE_SEQUENCES})
        : kalvor::firstExistingFolder({installedSequences, KALVOR_INSTALLED_SEQUENCES});
    session.documentsFolder = kalvor::documentsFolder();
    QSettings settings;
    // Kept as bytes: a folder name need not be UTF-8.
    session.lastDataFolder = settings.value("lastDataFolder").toByteArray().toStdString();
    // Recovery copies of unsaved work live beside the program's settings.
    const std::string recoveryFolder = QFileInfo(settings.fileName()).dir().filePath("recovery").toStdString();
    // Comm1..Comm4 map to devices through ports.ini; "virtual" is the
    // built-in board, shown in its own window.
    auto line = kalvor::makeHostLine(session.configDir);
    // The playhead of the Trajectories window follows what the line has carried.
    kalvor::PlayedLine played(*line, [&session] { return session.playing; });
    session.line = &played;
    kalvor::SteadyClock clock;
    kalvor::ui::QtClipboard clipboard;
    session.clock = &clock;
    session.clipboard = &clipboard;
    // The sound card, for a sequence's sound track.
    kalvor::audio::QtSoundOutput soundOutput;
    session.sound.output = &soundOutput;

    kalvor::ui::MainWindow window(session);
    kalvor::ui::QtPrompter prompter(&window);
    session.prompter = &prompter;
    // Quitting is the window's decision, after its question.
    app.setQuitOnLastWindowClosed(false);
    kalvor::ui::DesktopIntegration desktop(window, session);
    // Every window opens wholly on the screen, this one at its remembered place if that still fits.
    kalvor::ui::ScreenKeeper screenKeeper;
    kalvor::ui::fitOnScreen(&window);
    window.show();
    // Window states are the user's, whatever configuration folder is in use.
    QSettings windowSettings(QSettings::IniFormat, QSettings::UserScope, "Kalvor", "windows");
    kalvor::ui::installTrajectoryWindow(window, session, &windowSettings, &played);

    // Game controllers and MIDI boxes, started only once live controls are
    // first wanted: most sessions never touch them.
    std::unique_ptr<kalvor::SdlControllers> pads;
    std::unique_ptr<kalvor::AlsaMidi> midi;
    kalvor::CombinedInput liveInputs;
    auto startInputs = [&]() -> kalvor::LiveInput* {
        if (!pads) {
            pads = std::make_unique<kalvor::SdlControllers>();
            midi = std::make_unique<kalvor::AlsaMidi>();
            liveInputs.add(pads.get());
            liveInputs.add(midi.get());
        }
        return &liveInputs;
    };
    // On Line, mapped controls move the servos; Tools > Record Take keeps a take.
    auto* liveDrive = new kalvor::ui::LiveDriveRunner(window, session, &settings, startInputs);
    kalvor::ui::installLiveControls(window, session, &settings, startInputs, [liveDrive] { liveDrive->reload(); });

    // The board's window while a port is "virtual", from now on and whenever
    // Serial Ports... changes that.
    auto* board = new kalvor::ui::VirtualBoardPresence(window, session, line->virtualController(), desktop.places());
    QObject::connect(&desktop, &kalvor::ui::DesktopIntegration::serialPortsSaved, board,
                     &kalvor::ui::VirtualBoardPresence::follow);
    board->follow();
    // On the virtual port (chosen now or later) the bars show the board's own positions.
    window.barMarkers()->setSource(kalvor::ui::sentPositions(session, line.get()));
    window.startUp();
    // Start-up may home the servos beside the event loop: what follows it
    // waits for that.
    if (created)
        window.whenIdle([&] {
            window.run(
                [&] { session.setStatus(kalvor::configFolderCreatedText(session.configDir) + " " + session.view.status); });
        });
    else if (!firstRunError.empty())
        window.whenIdle([&] {
            window.run([&] {
                session.setStatus(kalvor::configFolderFailedText(session.configDir, firstRunError) + " " +
                                  session.view.status);
            });
        });

    // Work a crash left unsaved is offered first; from then on a copy is
    // kept while anything is unsaved, at most once a minute.
    window.whenIdle([&] { window.run([&] { kalvor::offerLeftCopies(session, recoveryFolder); }); });
    kalvor::RecoveryKeeper recovery(recoveryFolder);
    QTimer recoveryDue;
    recoveryDue.setSingleShot(true);
    auto keepCopy = [&] {
        const double wait = recovery.update(session, clock.seconds());
        if (wait > 0 && !recoveryDue.isActive())
            recoveryDue.start(static_cast<int>(std::ceil(wait * 1000)));
    };
    QObject::connect(&window, &kalvor::ui::MainWindow::refreshed, &recoveryDue, keepCopy);
    QObject::connect(&recoveryDue, &QTimer::timeout, &window, keepCopy);
    keepCopy();
    // The file of the command line opens once start-up is done.
    // Its own bytes: a name that is not UTF-8 would not survive Qt's strings.
    if (!parser.positionalArguments().isEmpty()) {
        const std::string given = kalvor::ui::commandLineBytes(argc, argv, parser.positionalArguments().constFirst());
        window.whenIdle([&desktop, given] { desktop.openPath(given); });
    }
    const int code = app.exec();
    // A clean end: the user has settled every unsaved change by now.
    recovery.remove();
    settings.setValue("lastDataFolder", QByteArray::fromStdString(session.lastDataFolder));
    return code;
}
