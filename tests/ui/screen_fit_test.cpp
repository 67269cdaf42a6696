// The program's windows on a real X desktop with a window manager (started
// by run_on_x_desktop.sh at a screen size and scale): each opens wholly
// inside the screen's available area, the Virtual SSC window is not hidden
// behind the main window, and places kept from a larger screen are moved
// onto this one.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "app/editor_state.h"
#include "link/virtual_ssc.h"
#include "support/fake_line.h"
#include "support/scripted_prompter.h"
#include "ui/captions_dialog.h"
#include "ui/desktop_integration.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/screen_fit.h"
#include "ui/trajectory_window.h"
#include "ui/virtual_board_presence.h"
#include "ui/virtual_ssc_window.h"

using namespace kalvor;

namespace {

// The windows as the program opens them, on a configuration whose Comm1 is
// the virtual board.
struct Program {
    QTemporaryDir config;
    EditorState s;
    test::ScriptedPrompter prompter;
    test::VirtualClock clock;
    test::FakeLine line{&clock};
    std::unique_ptr<ui::MainWindow> w;
    ui::DesktopIntegration* d = nullptr;
    ui::ScreenKeeper keeper;
    ui::VirtualBoardPresence* board = nullptr;
    ui::TrajectoryWindow* plot = nullptr;
    std::unique_ptr<QSettings> windowSettings;

    explicit Program(const QString& settingsFile)
    {
        QFile ini(config.filePath("ports.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            qFatal("cannot write ports.ini");
        ini.write("[ports]\nComm1=virtual\n");
        ini.close();
        s.prompter = &prompter;
        s.clock = &clock;
        s.line = &line;
        s.configDir = config.path().toStdString();
        line.forceOpen(1);
        windowSettings = std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);
        w = std::make_unique<ui::MainWindow>(s);
        d = new ui::DesktopIntegration(*w, s);
        ui::fitOnScreen(w.get());
        w->show();
        plot = ui::installTrajectoryWindow(*w, s, windowSettings.get(), nullptr);
        board = new ui::VirtualBoardPresence(*w, s, std::make_shared<VirtualSsc>(), d->places());
        board->follow();
        w->startUp();
    }
    ~Program()
    {
        // The places are kept as a quit would keep them.
        d->places().saveAll();
    }
};

QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The windows whose frames are not wholly on the screen, by title.
QStringList offScreen(const std::vector<QWidget*>& windows)
{
    QStringList out;
    for (QWidget* w : windows)
        if (w && w->isVisible() && !available().contains(w->frameGeometry()))
            out << QStringLiteral("%1 at %2,%3 %4x%5")
                       .arg(w->windowTitle())
                       .arg(w->frameGeometry().x())
                       .arg(w->frameGeometry().y())
                       .arg(w->frameGeometry().width())
                       .arg(w->frameGeometry().height());
    return out;
}

// Every window has its frame from the window manager.
bool framed(const std::vector<QWidget*>& windows)
{
    for (QWidget* w : windows)
        if (w && w->isVisible() && w->frameGeometry() == w->geometry())
            return false;
    return true;
}

// The client windows from bottom to top, as the window manager stacks them.
QList<WId> stacking()
{
    QProcess xprop;
    xprop.start("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    xprop.waitForFinished(5000);
    QList<WId> ids;
    const auto matches = QRegularExpression("0x[0-9a-f]+").globalMatch(QString::fromLatin1(xprop.readAllStandardOutput()));
    for (auto it = matches; it.hasNext();)
        ids << it.next().captured().toULongLong(nullptr, 16);
    return ids;
}

// Waits for the window manager's frames and the keeper's second look.
void settle(const std::vector<QWidget*>& windows)
{
    QTRY_VERIFY_WITH_TIMEOUT(framed(windows), 5000);
    QTest::qWait(800);
}

} // namespace

class ScreenFitTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString settingsFile() const { return dir_.filePath("windows.ini"); }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("KalvorTest");
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    }

    void init()
    {
        QSettings().clear();
        QFile::remove(settingsFile());
    }

    void theFirstRunsWindowsAreWhollyOnTheScreen()
    {
        Program p(settingsFile());
        ui::VirtualSscWindow* board = p.board->window();
        QVERIFY(board && board->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(p.w.get()));
        QVERIFY(QTest::qWaitForWindowExposed(board));
        settle({p.w.get(), board});
        QCOMPARE(offScreen({p.w.get(), board}), QStringList());

        // The board is beside the main window, or in front of it where the
        // screen has no room for both.
        if (board->frameGeometry().intersects(p.w->frameGeometry())) {
            const QList<WId> order = stacking();
            QVERIFY(order.contains(p.w->winId()) && order.contains(board->winId()));
            QVERIFY2(order.indexOf(board->winId()) > order.indexOf(p.w->winId()), "the board is behind the main window");
        }
        // The main window keeps the focus.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(p.w.get()));

        // The windows opened later: Trajectories, the guide, a dialog.
        p.w->findChild<QAction*>("trajectoriesAction")->trigger();
        p.d->showHelp();
        ui::CaptionsDialogWidget captions(p.s, p.w.get());
        captions.show();
        const std::vector<QWidget*> all = {p.w.get(), board, p.plot, p.d->helpWindow(), &captions};
        for (QWidget* w : all)
            QVERIFY(QTest::qWaitForWindowExposed(w));
        settle(all);
        QCOMPARE(offScreen(all), QStringList());
    }

    void placesKeptFromALargerScreenAreMovedOntoThisOne()
    {
        // Places as a 2560x1440 monitor left them: past this screen's right
        // and bottom edges, or wholly beyond them.
        auto keptAt = [](const QRect& r) {
            QWidget stand;
            stand.setGeometry(r);
            return stand.saveGeometry();
        };
        const QRect screen = available();
        QSettings().setValue("windows/main", keptAt({screen.right() - 300, screen.bottom() - 200, 640, 480}));
        QSettings().setValue("windows/virtualSsc", keptAt({screen.right() + 200, 100, 420, 250}));
        {
            QSettings kept(settingsFile(), QSettings::IniFormat);
            kept.setValue("trajectories/geometry", keptAt({100, screen.bottom() + 100, 1400, 900}));
            kept.setValue("trajectories/visible", true);
        }
        Program p(settingsFile());
        const std::vector<QWidget*> all = {p.w.get(), p.board->window(), p.plot};
        for (QWidget* w : all)
            QVERIFY(QTest::qWaitForWindowExposed(w));
        settle(all);
        QCOMPARE(offScreen(all), QStringList());
    }
};

QTEST_MAIN(ScreenFitTest)
#include "screen_fit_test.moc"
