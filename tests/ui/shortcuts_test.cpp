// Each keyboard shortcut and button mnemonic of the main window, pressed on
// the grid, does what its command does when run directly on the same state.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRadioButton>

#include <QtTest>

#include <functional>

#include <unistd.h>
#include <string>

#include "app/clipboard_columns.h"
#include "app/editing.h"
#include "app/editor_state.h"
#include "app/main_form.h"
#include "app/step_time_proposal.h"
#include "app/unsaved_work.h"
#include "support/main_window_fixture.h"
#include "ui/grid_view.h"
#include "ui/main_window.h"

using namespace kalvor;

namespace {

// Builds on MainWindowFixture. It adds an in-memory clipboard and a three-step sequence, copies
// column 1, and then puts the current cell in column 2 with the window active. This gives every
// shortcut something to act on and something to change.
struct Fixture : test::MainWindowFixture {
    // Copy and cut write here, and snapshot reads it back. A command whose only effect is on the
    // clipboard therefore still changes the snapshot.
    test::MemoryClipboard clipboard;

    // portOpen is passed to MainWindowFixture unchanged. Only the play-key test passes true.
    explicit Fixture(bool portOpen = false) : MainWindowFixture(portOpen)
    {
        s.clipboard = &clipboard;
        // The upper limit of 255 on rows 4 to 11 is above every value written below, which run
        // from 114 (column 1, row 4) to 141 (column 3, row 11).
        for (int r = 4; r <= 11; ++r)
            s.robot.atRow(r).upper = 255;
        // Three steps; column 1 is on the clipboard, the current cell in column 2.
        EditorGrid& g = s.grid;
        g.setColumnCount(5);
        for (int c = 1; c <= 3; ++c) {
            g.setCell(0, c, std::to_string(c));
            // Row 1 holds 0 only in column 2, the column that becomes current. Row 2 holds 1 in
            // every step.
            g.setCell(1, c, c == 2 ? "0" : "1");
            g.setCell(2, c, "1");
            for (int r = 4; r <= 11; ++r)
                g.setCell(r, c, std::to_string(100 + 10 * c + r));
        }
        // Selecting every row of column 1 and copying it through the window fills the clipboard
        // before any shortcut runs, so Paste Inserting Cols. has something to insert.
        g.select(0, 1, g.rowCount() - 1, 1);
        w->run([this] { copyCells(s); });
        ui::GridView* view = w->grid();
        // A real click, rather than a call, makes row 5 of column 2 current and leaves keyboard
        // focus on the grid.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cellRect(5, 2).center());
        w->activateWindow();
        // Window shortcuts and mnemonics fire only in the active window, so wait until this one is
        // active.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(w.get()));
    }

    // Everything a command can change that the user sees.
    QString snapshot() const
    {
        const EditorGrid& g = s.grid;
        // The first line records the column count, the current cell and the selection. Commands
        // that only move these, such as Select all or Go to First Col, still change the snapshot.
        std::string out = "cols " + std::to_string(g.columnCount()) + " at " + std::to_string(g.currentRow()) + "," +
            std::to_string(g.currentColumn()) + " selected " + std::to_string(g.selectionStartRow()) + "," +
            std::to_string(g.selectionStartColumn()) + ".." + std::to_string(g.selectionEndRow()) + "," +
            std::to_string(g.selectionEndColumn()) + "\n";
        // Cells are dumped column by column, one column per line, so inserted, removed or
        // reordered columns show up.
        for (int c = 0; c < g.columnCount(); ++c) {
            for (int r = 0; r < g.rowCount(); ++r)
                out += g.cell(r, c) + "|";
            out += "\n";
        }
        // Status, clipboard, and every message-box text and dialog title the prompter recorded are
        // included. Commands that only report or ask, like Save Data on an untitled sequence,
        // still leave a difference.
        out += "status " + s.view.status + "\nclipboard " + clipboard.content + "\n";
        for (const std::string& text : prompter.texts())
            out += "box " + text + "\n";
        for (const auto& dialog : prompter.dialogs)
            out += "dialog " + dialog.title + "\n";
        return QString::fromStdString(out);
    }
};

constexpr int kMnemonicClickMs = 150;

// name is only used as the failure message. command is what the key should be equivalent to.
struct Shortcut {
    const char* name;
    QKeyCombination keys;
    std::function<void(EditorState&)> command;
};

// A button's mnemonic clicks it a moment later, as the button shows itself
// pressed first: wait for that.
void press(ui::MainWindow& w, QKeyCombination keys)
{
    // The key goes to the grid widget, as a user typing in the grid would send it.
    QTest::keyClick(w.grid(), keys.key(), keys.keyboardModifiers());
    QTest::qWait(kMnemonicClickMs);
}

} // namespace

class ShortcutsTest : public QObject {
    Q_OBJECT

private slots:
    void eachShortcutRunsItsCommand()
    {
        // Each entry pairs a menu item's key with the function that menu item runs.
        const Shortcut table[] = {
            {"Open Data", Qt::CTRL | Qt::Key_O, openDataCommand},
            // Untitled, Save Data asks for a name (the dialog is cancelled).
            {"Save Data", Qt::CTRL | Qt::Key_S, [](EditorState& s) { saveDataCommand(s); }},
            {"Cut Columns", Qt::CTRL | Qt::Key_X, cutColumns},
            {"Copy Cells", Qt::CTRL | Qt::Key_C, copyCells},
            {"Paste Inserting Cols.", Qt::CTRL | Qt::Key_V, pasteInserting},
            {"Insert Column", Qt::SHIFT | Qt::Key_Insert, insertColumn},
            {"Delete Selected Cols.", Qt::SHIFT | Qt::Key_Delete, deleteSelectedColumns},
            {"Bkspace Column", Qt::ALT | Qt::Key_Backspace, backspaceColumn},
            {"Select all", Qt::CTRL | Qt::Key_A, selectAllSteps},
            {"Speed constant", Qt::CTRL | Qt::Key_F1, [](EditorState& s) { setInterpolationCode(s, 1); }},
            {"2 - Point Accel", Qt::CTRL | Qt::Key_F2, [](EditorState& s) { setInterpolationCode(s, 2); }},
            {"3 - Point Accel", Qt::CTRL | Qt::Key_F3, [](EditorState& s) { setInterpolationCode(s, 3); }},
            {"Autotime", Qt::ALT | Qt::Key_A, proposeStepTimes},
            {"Go to First Col", Qt::ALT | Qt::Key_G, goToFirstStep},
        };
        // Each shortcut gets two fresh fixtures, so neither run sees the other's edits, clipboard
        // or recorded dialogs.
        for (const Shortcut& shortcut : table) {
            Fixture pressed;
            const QString before = pressed.snapshot();
            press(*pressed.w, shortcut.keys);
            const QString after = pressed.snapshot();
            // Without this check, a key that did nothing would pass if the command also did
            // nothing. Each command here must change the snapshot.
            QVERIFY2(after != before, shortcut.name);

            Fixture direct;
            // The command runs through w->run, the same path the fixture uses for its copy, so
            // both sides start and end the same way.
            direct.w->run([&] { shortcut.command(direct.s); });
            QVERIFY2(after == direct.snapshot(), shortcut.name);
        }
    }

    // With a file, Ctrl+S writes it without a dialog.
    void saveKeyOnATitledSequenceSavesAtOnce()
    {
        Fixture f;
        // The process id in the name keeps parallel test runs from sharing a file.
        const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("kalvor-ctrl-s-%1.KLV").arg(getpid()));
        QFile::remove(path);
        f.prompter.paths = {path.toStdString()};
        // Save Data As, given the scripted path, titles the sequence and writes it. This is the
        // only dialog the test expects.
        f.w->run([&] { saveDataAsCommand(f.s); });
        // Removing the file makes its reappearance proof that Ctrl+S wrote it.
        QVERIFY(QFile::remove(path));
        press(*f.w, Qt::CTRL | Qt::Key_S);
        QVERIFY(QFile::exists(path));
        // A count of one is the Save As dialog alone; Ctrl+S asked nothing.
        QCOMPARE(f.prompter.dialogs.size(), std::size_t{1});
        QFile::remove(path);
    }

    void playKeysPlayOnlyWhilePlayIsUsable()
    {
        // Plain F5, Alt+P, Alt+O and Shift+F5 are all expected to play.
        const QKeyCombination playKeys[] = {QKeyCombination(Qt::Key_F5), Qt::ALT | Qt::Key_P, Qt::ALT | Qt::Key_O,
                                            Qt::SHIFT | Qt::Key_F5};
        Fixture f(true);
        f.w->findChild<QRadioButton*>("offLineRadio")->click();
        // Switching modes may move the servos, so wait for that motion to finish before recording
        // what the line has sent.
        test::waitForMotion(*f.w);
        QVERIFY(!f.s.view.playButton.enabled);
        const std::string sentOffLine = f.line.sent;
        for (QKeyCombination keys : playKeys)
            press(*f.w, keys);
        // Off Line the play button is disabled, and none of the keys may send anything.
        QCOMPARE(f.line.sent, sentOffLine);

        // On Line each key moves the servos; a played sequence ends on its
        // last step, so Go to First Col comes before each one.
        f.w->findChild<QRadioButton*>("onLineRadio")->click();
        test::waitForMotion(*f.w);
        for (QKeyCombination keys : playKeys) {
            // Alt+G, Go to First Col, rewinds so that each play has steps left to move through.
            press(*f.w, Qt::ALT | Qt::Key_G);
            f.settle();
            const std::size_t sent = f.line.sent.size();
            press(*f.w, keys);
            f.settle();
            // Growth in the sent bytes is the evidence that the key played.
            QVERIFY(f.line.sent.size() > sent);
        }
    }
};

QTEST_MAIN(ShortcutsTest)
#include "shortcuts_test.moc"
