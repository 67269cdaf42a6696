// The desktop side of the main window, offscreen: a file from the command
// line, drops, recent files, window places, the serial ports dialog and the
// user guide. Settings go to a temporary folder.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QRegularExpression>
#include <QUrl>
#include <QWindow>
#include <QtTest>
#include "ui/notes_box.h"
#include <cstdio>
#include <QElapsedTimer>

#include <filesystem>

#include "app/editor_state.h"
#include "link/host_line.h"
#include "app/sequence_files.h"
#include "support/main_window_fixture.h"
#include "support/fake_line.h"
#include "support/scripted_prompter.h"
#include "ui/desktop_integration.h"
#include "ui/file_names.h"
#include "ui/grid_view.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/ports_dialog.h"
#include "ui/virtual_board_presence.h"
#include "ui/virtual_ssc_window.h"
#include "link/virtual_ssc.h"
#include "ui/send_show_dialog.h"
#include "support/scripted_board.h"
#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>

using namespace kalvor;

namespace {

// The demo sequence that most tests open.
const QString kWave = QStringLiteral(DEMO_DIR "/sequences/wave.KLV");

// Wires an EditorState to a scripted prompter, a virtual clock and a fake line. The clock is
// declared before the line, so it exists when the line is built with its address. The window is
// declared after the state, so it is destroyed first and never outlives it. Port 1 is forced open
// before the window is built. The default config folder does not exist, so no ports.ini is read.
// Start-up runs and motion settles before any test step.
struct Fixture {
    EditorState s;
    test::ScriptedPrompter prompter;
    test::VirtualClock clock;
    test::FakeLine line{&clock};
    std::unique_ptr<ui::MainWindow> w;
    ui::DesktopIntegration* d = nullptr;
    explicit Fixture(const QString& configDir = "/nonexistent/kalvor-desktop-test",
                     const QString& devRoot = "/nonexistent")
    {
        s.prompter = &prompter;
        s.clock = &clock;
        s.line = &line;
        s.configDir = configDir.toStdString();
        line.forceOpen(1);
        w = std::make_unique<ui::MainWindow>(s);
        d = new ui::DesktopIntegration(*w, s, devRoot.toStdString());
        w->show();
        w->startUp();
        test::waitForMotion(*w);
    }
    // The status bar text, found by the label's object name.
    QString status() const { return w->findChild<QLabel*>("statusText")->text(); }
    // Emits aboutToShow as opening the menu would, so the entries are rebuilt from the stored list
    // first. Separators are skipped, so the result is the entries followed by "Clear Recent
    // Files".
    QStringList recentTexts() const
    {
        emit d->recentMenu()->aboutToShow();
        QStringList texts;
        for (QAction* a : d->recentMenu()->actions())
            if (!a->isSeparator())
                texts << a->text();
        return texts;
    }
    // Actions are found by object name, as set on the main window.
    QAction* action(const char* name) const { return w->findChild<QAction*>(name); }
};

// A drop of local files on a widget, as a file manager makes it.
bool dropUrls(QWidget* target, const QList<QUrl>& urls)
{
    // Sends enter before drop, as a real drag does. A target that refuses the enter never gets the
    // drop. processEvents lets work queued by the drop run before the result is returned.
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QCoreApplication::processEvents();
    return drop.isAccepted();
}

// Turns local paths into file URLs, the form a file manager drops.
bool dropFiles(QWidget* target, const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    return dropUrls(target, urls);
}

} // namespace

// settingsDir_ holds the INI settings so no test touches the user's real settings; files_ holds
// copies of sequences made by the tests.
class DesktopUiTest : public QObject {
    Q_OBJECT
    QTemporaryDir settingsDir_;
    QTemporaryDir files_;

    // QFile::copy does not overwrite an existing file, so any earlier copy is removed first and
    // the copy is always fresh.
    QString copyOf(const QString& source, const QString& name)
    {
        const QString path = files_.filePath(name);
        QFile::remove(path);
        QFile::copy(source, path);
        return path;
    }

private slots:
    // The organisation and application names choose the settings file name. With INI format and
    // the user-scope path set, that file is written inside settingsDir_.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("KalvorTest");
        QCoreApplication::setApplicationName("KalvorDesktopTest");
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir_.path());
    }
    // Cleared before each test so recent files and window places from one test never reach the
    // next. Within a test, every Fixture shares them, which the "across runs" checks depend on.
    void init() { QSettings().clear(); }

    // openFile must behave like the Open Data menu command: the title and status name the file,
    // Off Line is chosen, saving is enabled and the grid is filled.
    void aFileGivenAtStartOpensAsOpenDataWould()
    {
        Fixture f;
        f.d->openFile(kWave);
        test::waitForMotion(*f.w);
        QCOMPARE(f.w->windowHandle()->title(), "Kalvor 2.0 - SSC Data Sending Environment - " + kWave);
        QCOMPARE(f.status(), "Data file " + kWave + " Opened.");
        QVERIFY(f.w->findChild<QRadioButton*>("offLineRadio")->isChecked());
        QVERIFY(f.action("saveDataAction")->isEnabled());
        QVERIFY(f.s.grid.columnCount() > 3);

        // A file that cannot be read fails as the menu command fails, and
        // says why: no dialog showed which file was meant.
        f.d->openFile(files_.filePath("missing.KLV"));
        test::waitForMotion(*f.w);
        // The status carries the system's error text after the path.
        QCOMPARE(f.status(), "Data not opened. cannot open " + files_.filePath("missing.KLV") +
                                 ": No such file or directory");
        QFile broken(files_.filePath("broken.KLV"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("2,\"1\t2\t3\",\"\"\r\n");
        broken.close();
        f.d->openFile(broken.fileName());
        test::waitForMotion(*f.w);
        // The parser's reason is shown after the file's name, on the status line.
        QCOMPARE(f.status(), "Data not opened. " + broken.fileName() + ": line 1 holds more than 2 cells");
    }

    // Two megabyte-sized notes: one long line, and many short CRLF lines. The time to open and
    // show them is printed, not asserted. The state keeps the notes whole, while the box shows at
    // most kMostNotesShown characters and is then read-only. Saving writes the full notes back.
    void notesTooLongToShowAreShownCutAndKeptWhole()
    {
        Fixture f;
        const QString block = "1\t0\r10\t\r\r" + QStringList(8, "127\t127").join('\r');
        const struct {
            const char* what;
            std::string notes;
        } cases[] = {
            {"one line of a megabyte", std::string(1 << 20, 'x')},
            {"a megabyte of short lines", [] {
                 std::string n;
                 for (int i = 0; i < 100000; ++i)
                     n += "line " + std::to_string(i % 1000) + "\r\n";
                 return n;
             }()},
        };
        auto* box = f.w->findChild<QPlainTextEdit*>("notesBox");
        for (const auto& c : cases) {
            const QString path = files_.filePath("long-notes.KLV");
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(("2,\"" + block + "\",\"").toLatin1() + QByteArray::fromStdString(c.notes) + "\"\r\n");
            file.close();
            QElapsedTimer t;
            t.start();
            f.d->openFile(path);
            test::waitForMotion(*f.w);
            QApplication::processEvents();
            box->repaint();
            std::printf("[ time ] %s: opened and shown in %lld ms\n", c.what, static_cast<long long>(t.elapsed()));
            QCOMPARE(f.status(), "Data file " + path + " Opened.");
            QCOMPARE(f.s.view.notes.size(), c.notes.size());
            QVERIFY2(box->toPlainText().size() <= kalvor::ui::kMostNotesShown, c.what);
            QVERIFY(box->isReadOnly());
            // Saved again, the notes are all there.
            f.w->run([&] { saveSequenceFileTo(f.s, (path + ".saved").toStdString()); });
            QFile saved(path + ".saved");
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QVERIFY(saved.readAll().contains(QByteArray::fromStdString(c.notes)));
        }
        // Notes of a usual size are shown whole and can be typed into.
        f.d->openFile(kWave);
        test::waitForMotion(*f.w);
        QVERIFY(!box->isReadOnly());
        // A usual note is editable and shown whole, with CRLF turned into LF.
        QCOMPARE(box->toPlainText(), QString::fromStdString(f.s.view.notes).replace("\r\n", "\n"));
    }

    // A name in Latin-1, not UTF-8: given on the command line or dropped, the
    // file opens under its own bytes.
    void fileNamesThatAreNotUtf8Open()
    {
        // The path's last part holds a byte that is not valid UTF-8 on its own, joined to the
        // folder's encoded bytes.
        const std::string name = QFile::encodeName(files_.path()).toStdString() + "/caf\xe9.KLV";
        std::filesystem::copy_file(QFile::encodeName(kWave).toStdString(), name,
                                   std::filesystem::copy_options::overwrite_existing);
        std::string arg = name;
        char program[] = "kalvor";
        char* argv[] = {program, arg.data(), nullptr};
        // commandLineBytes must recover the raw argv bytes from argc, argv and the decoded name,
        // so the bytes are not lost in a round trip through QString.
        const std::string given = ui::commandLineBytes(2, argv, QFile::decodeName(name.c_str()));
        QCOMPARE(given, name);
        {
            Fixture f;
            f.d->openPath(given);
            test::waitForMotion(*f.w);
            QCOMPARE(f.s.vars.dataFilePath, name);
            QVERIFY2(f.status().endsWith(" Opened."), qPrintable(f.status()));
        }
        Fixture f;
        // The URL is built from the raw bytes with percent-encoding, keeping '/' as is, as a file
        // manager would send it.
        const QUrl url = QUrl::fromEncoded("file://" + QByteArray::fromStdString(name).toPercentEncoding("/"));
        QVERIFY(dropUrls(f.w->grid()->viewport(), {url}));
        test::waitForMotion(*f.w);
        QCOMPARE(f.s.vars.dataFilePath, name);
        QVERIFY2(f.status().endsWith(" Opened."), qPrintable(f.status()));

        // Recent Files keeps the bytes too, across runs of the program.
        f.d->openFile(kWave);
        test::waitForMotion(*f.w);
        Fixture again;
        QVERIFY(!again.recentTexts()[1].endsWith(" (gone)"));
        again.action("recentFileAction2")->trigger();
        test::waitForMotion(*again.w);
        QCOMPARE(again.s.vars.dataFilePath, name);
        QVERIFY2(again.status().endsWith(" Opened."), qPrintable(again.status()));
    }

    // Drops reach the window through the grid's viewport, which takes no drops itself, and through
    // the notes box's scroll-area viewport, found by its Qt object name. A sequence opens and a
    // .CFG is imported, without its name being pasted into the notes.
    void dropsOpenSequencesAndImportConfigurations()
    {
        Fixture f;
        // On the grid, a child that takes no drops itself, and on the notes
        // box, which would otherwise paste the file's name.
        QVERIFY(dropFiles(f.w->grid()->viewport(), {kWave}));
        test::waitForMotion(*f.w);
        QCOMPARE(f.status(), "Data file " + kWave + " Opened.");
        QCOMPARE(f.s.vars.dataFilePath, kWave.toStdString());

        const QString cfg = copyOf(DEMO_DIR "/config/Default.CFG", "robot.CFG");
        QVERIFY(dropFiles(f.w->findChild<QWidget*>("notesBox")->findChild<QWidget*>("qt_scrollarea_viewport"), {cfg}));
        test::waitForMotion(*f.w);
        QCOMPARE(f.s.vars.configFilePath, cfg.toStdString());
        QVERIFY(f.action("saveConfigurationAction")->isEnabled());
        QVERIFY(f.w->findChild<QRadioButton*>("offLineRadio")->isChecked());
        QVERIFY(f.w->findChild<QPlainTextEdit*>("notesBox")->toPlainText().indexOf("robot.CFG") < 0);

        // Other files are not taken.
        const QString text = copyOf(kWave, "notes.txt");
        // A file of another extension is refused even though its content is a sequence, and the
        // open data file stays.
        QVERIFY(!dropFiles(f.w->grid()->viewport(), {text}));
        QCOMPARE(f.s.vars.dataFilePath, kWave.toStdString());
    }

    // Nine files are opened and then one is saved, ten in all. Only eight stay, newest first:
    // saved.KLV at &1, seq9 (opened[8]) at &2, down to seq3 (opened[2]) at &8. seq1 and seq2 drop
    // off.
    void recentFilesKeepTheEightLatestAndForgetGoneOnes()
    {
        Fixture f;
        QCOMPARE(f.recentTexts(), QStringList({"(none)", "Clear Recent Files"}));
        QVERIFY(!f.action("clearRecentFilesAction")->isEnabled());
        QStringList opened;
        for (int i = 1; i <= 9; ++i) {
            opened << copyOf(kWave, QStringLiteral("seq%1.KLV").arg(i));
            f.d->openFile(opened.last());
            test::waitForMotion(*f.w);
        }
        // Saving puts the saved file first as well.
        const QString saved = files_.filePath("saved.KLV");
        f.w->run([&] { saveSequenceFileTo(f.s, saved.toStdString()); });
        QCOMPARE(f.status(), "Data file " + saved + " Saved.");

        QStringList texts = f.recentTexts();
        QCOMPARE(texts.size(), 9); // eight files and Clear
        QCOMPARE(texts[0], "&1 " + saved);
        QCOMPARE(texts[1], "&2 " + opened[8]);
        QCOMPARE(texts[7], "&8 " + opened[2]);

        // Kept across runs of the program.
        {
            Fixture again;
            QCOMPARE(again.recentTexts(), texts);
        }

        // A file that went away says so and leaves the list when chosen.
        QFile::remove(opened[8]);
        texts = f.recentTexts();
        QCOMPARE(texts[1], "&2 " + opened[8] + " (gone)");
        const std::string titleBefore = f.s.view.title;
        f.action("recentFileAction2")->trigger();
        test::waitForMotion(*f.w);
        QCOMPARE(f.status(), "Recent file " + opened[8] + " no longer exists; removed from the list.");
        QCOMPARE(f.s.view.title, titleBefore);
        QVERIFY(!f.recentTexts().join('\n').contains(opened[8]));

        // Choosing an entry opens it.
        f.recentTexts();
        f.action("recentFileAction2")->trigger();
        test::waitForMotion(*f.w);
        QCOMPARE(f.status(), "Data file " + opened[7] + " Opened.");

        // An "&" in a name is shown as itself, not as the mark of a key.
        const QString rnd = copyOf(kWave, QStringLiteral("R&D.KLV"));
        f.d->openFile(rnd);
        test::waitForMotion(*f.w);
        // In the menu text, "&" is doubled so it is shown rather than taken as a shortcut mark.
        QCOMPARE(f.recentTexts()[0], "&1 " + QString(rnd).replace("&", "&&"));

        f.recentTexts();
        f.action("clearRecentFilesAction")->trigger();
        test::waitForMotion(*f.w);
        QCOMPARE(f.recentTexts(), QStringList({"(none)", "Clear Recent Files"}));
    }

    // The first window is moved, resized, hidden and destroyed at the end of the block. The second
    // window, made afterwards, must come back at the same geometry.
    void windowPlacesComeBack()
    {
        QRect placed;
        {
            Fixture f;
            f.w->setGeometry(QRect(QPoint(33, 42), f.w->size() + QSize(40, 30)));
            placed = f.w->geometry();
            f.w->hide();
        }
        Fixture f;
        QCOMPARE(f.w->geometry(), placed);
    }

    // A fake dev root holds ttyUSB0, ttyACM0 and ttyS0, with a by-id link to ttyUSB0. ports.ini
    // has a [settle] section that must survive the save. Port 1 is the one in use.
    void serialPortsDialogNamesDevicesAndWritesPortsIni()
    {
        QTemporaryDir dev, config;
        for (const char* name : {"ttyUSB0", "ttyACM0", "ttyS0"}) {
            QFile file(dev.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QDir(dev.path()).mkpath("serial/by-id");
        QVERIFY(QFile::link("../../ttyUSB0", dev.filePath("serial/by-id/usb-FTDI_Servo_Board-if00-port0")));
        QFile ini(config.filePath("ports.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[ports]\nComm1=virtual\n[settle]\nms=5\n");
        ini.close();

        Fixture f(config.path(), dev.path());
        f.s.robot.commPort = 1;
        const int opensBefore = f.line.openCount;
        bool seen = false;
        // The action runs the dialog modally, so the checks are queued with singleShot(0) and run
        // inside the dialog's event loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<ui::PortsDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            seen = true;
            QComboBox* list = dialog->deviceList(1);
            QStringList items;
            for (int i = 0; i < list->count(); ++i)
                items << list->itemData(i).toString();
            const QString byId = dev.filePath("serial/by-id/usb-FTDI_Servo_Board-if00-port0");
            // The adapter once, by its stable name with its tty beside it.
            QCOMPARE(items, QStringList({byId, dev.filePath("ttyACM0"), "virtual", ""}));
            QVERIFY(list->itemText(0).contains("usb-FTDI_Servo_Board-if00-port0 (ttyUSB0)"));
            QVERIFY(list->itemText(0).contains("you may open it"));
            QCOMPARE(dialog->pathBox(1)->text(), QString("virtual"));
            QCOMPARE(list->currentText().left(7), QString("virtual"));

            // A port written with the tty name shows the adapter's entry.
            dialog->pathBox(3)->setText(dev.filePath("ttyUSB0"));
            emit list->activated(0);
            QCOMPARE(dialog->pathBox(1)->text(), byId);
            dialog->pathBox(2)->setText(dev.filePath("ttyS0")); // typed: allowed
            dialog->accept();
        });
        f.action("serialPortsAction")->trigger();
        test::waitForMotion(*f.w);
        QVERIFY(seen);

        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(ini.readAll());
        QCOMPARE(portDevice(config.path().toStdString(), 1),
                 dev.filePath("serial/by-id/usb-FTDI_Servo_Board-if00-port0").toStdString());
        QCOMPARE(portDevice(config.path().toStdString(), 2), dev.filePath("ttyS0").toStdString());
        QVERIFY(written.contains("[settle]\nms=5\n"));
        // The port in use was opened again, on its new device.
        QCOMPARE(f.line.openCount, opensBefore + 1);
        QCOMPARE(f.status(), QString("Com Port 1 successfully opened."));

        // Cancel writes nothing.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<ui::PortsDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->pathBox(1)->setText("virtual");
            dialog->reject();
        });
        f.action("serialPortsAction")->trigger();
        test::waitForMotion(*f.w);
        QCOMPARE(portDevice(config.path().toStdString(), 2), dev.filePath("ttyS0").toStdString());
        QCOMPARE(portDevice(config.path().toStdString(), 1),
                 dev.filePath("serial/by-id/usb-FTDI_Servo_Board-if00-port0").toStdString());
    }

    // Choosing "virtual" for a port shows the board's window at once, beside
    // the main window; a later choice without it hides the window again.
    void choosingVirtualShowsTheBoardAtOnce()
    {
        // At start no port is virtual, so no board window exists. Each save of the serial ports
        // re-runs follow through the serialPortsSaved connection.
        QTemporaryDir config;
        QFile ini(config.filePath("ports.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[ports]\nComm1=/nonexistent/ttyUSB0\n");
        ini.close();
        Fixture f(config.path());
        auto* board = new ui::VirtualBoardPresence(*f.w, f.s, std::make_shared<VirtualSsc>(), f.d->places());
        QObject::connect(f.d, &ui::DesktopIntegration::serialPortsSaved, board, &ui::VirtualBoardPresence::follow);
        board->follow();
        QVERIFY(!board->window());

        // Sets port 2's device in the dialog and accepts, waiting for the window to settle.
        auto choose = [&](const QString& device) {
            QTimer::singleShot(0, [&, device] {
                auto* dialog = qobject_cast<ui::PortsDialog*>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                dialog->pathBox(2)->setText(device);
                dialog->accept();
            });
            f.action("serialPortsAction")->trigger();
            test::waitForMotion(*f.w);
        };
        choose("virtual");
        QVERIFY(board->window() && board->window()->isVisible());
        QVERIFY(f.action("virtualSscAction")->isVisible());
        choose("/nonexistent/ttyUSB1");
        // The board window object is kept after hiding, and the virtual board's action is hidden
        // with it.
        QVERIFY(!board->window()->isVisible());
        QVERIFY(!f.action("virtualSscAction")->isVisible());
        choose("virtual");
        QVERIFY(board->window()->isVisible());
    }

    // A pseudo-terminal with a scripted board on Comm1 and the virtual controller on Comm2. The
    // demo sequence fits 6 of the board's 44 steps. Sending closes the program's own line and
    // waits up to 10 s for the board to report the show stored. Afterwards the line is opened
    // again, once.
    void sendShowDialogStoresTheShowAndGivesTheLineBack()
    {
        test::PtyBoard pty;
        QVERIFY(!pty.devicePath().empty());
        QTemporaryDir config;
        QFile ini(config.filePath("ports.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(("[ports]\nComm1=" + pty.devicePath() + "\nComm2=virtual\n[settle]\nComm1=1\n").c_str());
        ini.close();
        Fixture f(config.path());
        QVERIFY(openSequenceFile(f.s, kWave.toStdString()));
        f.s.robot.commPort = 1;
        const int opensBefore = f.line.openCount;
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<ui::SendShowDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            seen = true;
            QCOMPARE(dialog->capacityLabel()->text(), QString("6 of 44 steps"));
            dialog->findChild<QCheckBox*>("foreverBox")->setChecked(true);
            dialog->findChild<QCheckBox*>("autostartBox")->setChecked(true);
            QVERIFY(dialog->sendButton()->isEnabled());
            dialog->sendButton()->click();
            QVERIFY(!f.line.isOpen()); // the board is alone on its line
            QTRY_VERIFY_WITH_TIMEOUT(dialog->statusLabel()->text().contains("stored on the board"), 10000);
            QCOMPARE(dialog->findChild<QProgressBar*>("sendProgress")->value(), 100);
            dialog->reject();
        });
        f.action("sendShowAction")->trigger();
        test::waitForMotion(*f.w);
        QVERIFY(seen);
        {
            // The board is read under its lock, as it is shared with the thread serving the
            // pseudo-terminal. The stored show is 86 bytes.
            std::lock_guard<std::mutex> hold(pty.board.lock);
            QCOMPARE(pty.board.stored.size(), std::size_t(86));
            QCOMPARE(int(pty.board.stored[5]), 1); // autostart
            QCOMPARE(int(pty.board.stored[8]), 0); // for ever
        }
        QCOMPARE(f.line.openCount, opensBefore + 1);
        QVERIFY(f.line.isOpen());

        // Configuration > Serial Ports... asks the board what it holds.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<ui::PortsDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->probeButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(dialog->probeResult()->text().startsWith("Comm1: Kalvor firmware"), 10000);
            QCOMPARE(dialog->probeResult()->text().section('\n', 0, 0),
                     QString("Comm1: Kalvor firmware 2.1, 9600 baud, a show of 6 steps stored"));
            QVERIFY(dialog->probeButton()->isEnabled());
            dialog->reject();
        });
        f.action("serialPortsAction")->trigger();
        test::waitForMotion(*f.w);
        QVERIFY(f.line.isOpen());

        // The virtual controller is no board: nothing can be sent there.
        f.s.robot.commPort = 2;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<ui::SendShowDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QVERIFY(!dialog->sendButton()->isEnabled());
            QCOMPARE(dialog->statusLabel()->text(), QString("Comm2 is the virtual controller; choose the board's port."));
            dialog->reject();
        });
        f.action("sendShowAction")->trigger();
        test::waitForMotion(*f.w);
    }

    // F1 shows the guide at once, with no message box before it; the guide
    // covers what the program does.
    void helpContentsShowsTheGuideAtOnce()
    {
        // Key events go to the active window, so the test waits until the main window is active
        // before pressing F1. The guide must open without any prompter box, and every listed topic
        // must appear in its text.
        Fixture f;
        f.w->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(f.w.get()));
        QTest::keyClick(f.w->grid(), Qt::Key_F1);
        QVERIFY(f.prompter.boxes.empty());
        QVERIFY(f.d->helpWindow() && f.d->helpWindow()->isVisible());
        const QString guide = f.d->helpWindow()->toPlainText();
        for (const char* topic :
             {"The first session", "The grid", "On Line", "Playing", "Autotime", "Files", "The settings",
              "The virtual controller", "kalvor-cli", "The firmware", "Trajectories", "kalvor-cli plot",
              "Serial Ports", "Stop", "Undo", "Recent Files", "Long move"})
            QVERIFY2(guide.contains(topic), topic);
        // Going Off Line homes the servos.
        QVERIFY(guide.contains(QRegularExpression("Off Line[^.]*homes", QRegularExpression::CaseInsensitiveOption)));
    }
};

// Creates the application object and runs every private slot as a test. The moc file is included
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(DesktopUiTest)
#include "desktop_ui_test.moc"
