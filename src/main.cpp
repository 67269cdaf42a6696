// Kalvor: the editor and player. Options: --config-dir DIR.
#include <QApplication>
#include <QCommandLineParser>

#include <memory>

#include "app/main_form.h"
#include "app/session.h"
#include "link/clock.h"
#include "ui/main_window.h"
#include "ui/qt_prompter.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kalvor");
    QApplication::setApplicationVersion("2.0");

    QCommandLineParser parser;
    parser.setApplicationDescription("Servo motion sequence editor and player for the SSC controller.");
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption configDir("config-dir", "Use DIR as the configuration folder (holds Default.CFG and ports.ini).",
                                 "DIR");
    parser.addOption(configDir);
    parser.process(app);

    kalvor::Session session;
    session.configDir = parser.isSet(configDir) ? parser.value(configDir).toStdString() : kalvor::defaultConfigDir();
    kalvor::SteadyClock clock;
    kalvor::ui::QtClipboard clipboard;
    session.clock = &clock;
    session.clipboard = &clipboard;

    kalvor::ui::MainWindow window(session);
    kalvor::ui::QtPrompter prompter(&window);
    session.prompter = &prompter;
    // Quitting is the window's decision, after its question.
    app.setQuitOnLastWindowClosed(false);
    window.show();
    window.startUp();
    return app.exec();
}
