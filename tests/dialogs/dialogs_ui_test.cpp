// The settings and captions dialogs' widgets, offscreen: typing and buttons
// go through Qt into the core.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/editor_state.h"
#include "app/editing.h"
#include "support/robot_setup.h"
#include "support/scripted_prompter.h"
#include "ui/captions_dialog.h"
#include "ui/number_row.h"
#include "ui/plain_text.h"
#include "ui/settings_dialog.h"

using namespace kalvor;

class DialogsUiTest : public QObject {
    Q_OBJECT

    EditorState s;
    test::ScriptedPrompter prompter;
    test::MemoryClipboard clipboard;

    void init()
    {
        s = EditorState{};
        prompter.boxes.clear();
        s.prompter = &prompter;
        s.clipboard = &clipboard;
        s.vars.configFilePath = "Default.CFG";
        test::setLimits(s.robot, 10, 240);
    }

    // A key pressed with Shift, as X11 reports it: the shifted character as
    // Qt key and text, the key's XKB code as scan code (10..19 are the number
    // row's 1..9, 0), the character's keysym as virtual key.
    static QKeyEvent shifted(Qt::Key key, char typed, quint32 scanCode)
    {
        return QKeyEvent(QEvent::KeyPress, key, Qt::ShiftModifier, scanCode, static_cast<quint32>(typed), 1,
                         QString(QChar(typed)));
    }

private slots:
    // Shift with a digit key appends the digit in all three settings grids,
    // whatever character the layout puts on that key.
    void shiftedDigitKeysAppendTheirDigit()
    {
        const struct {
            Qt::Key key;
            char typed;
            quint32 scanCode;
        } keys[] = {
            {Qt::Key_Exclam, '!', 10},     // Shift+1
            {Qt::Key_At, '@', 11},         // Shift+2, US layout
            {Qt::Key_QuoteDbl, '"', 11},   // Shift+2, German layout
            {Qt::Key_ParenRight, ')', 19}, // Shift+0, US layout
            {Qt::Key_Plus, '+', 21},       // Shift+=, right of the number row: no digit
        };
        for (SettingsKind kind : {SettingsKind::Limits, SettingsKind::Home, SettingsKind::Velocity}) {
            init();
            ui::SettingsDialogWidget dialog(s, kind);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            ui::SettingsGridView* grid = dialog.gridView();
            QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(1, 1).center());
            QTest::keyClick(grid, kind == SettingsKind::Velocity ? Qt::Key_Backspace : Qt::Key_Delete);
            QCOMPARE(dialog.model().grid.cell(1, 1), std::string());
            for (const auto& k : keys) {
                QKeyEvent press = shifted(k.key, k.typed, k.scanCode);
                QApplication::sendEvent(grid, &press);
            }
            QCOMPARE(dialog.model().grid.cell(1, 1), std::string("1220"));
            dialog.reject();
        }
        // The main grid takes its key codes from the same place.
        QKeyEvent exclam = shifted(Qt::Key_Exclam, '!', 10);
        QCOMPARE(ui::gridKeyCodeOf(exclam), kalvor::key::Digit0 + 1);
        QKeyEvent plain(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, 16, '7', 0, "7");
        QCOMPARE(ui::gridKeyCodeOf(plain), kalvor::key::Digit0 + 7);
        QKeyEvent keypad(QEvent::KeyPress, Qt::Key_7, Qt::KeypadModifier, 79, 0xFFB7, 0, "7");
        QCOMPARE(ui::gridKeyCodeOf(keypad), kalvor::key::Numpad0 + 7);
    }

    void limitsTypingThenOk()
    {
        init();
        ui::SettingsDialogWidget dialog(s, SettingsKind::Limits);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QString("Upper and Lower limits - Default.CFG"));

        ui::SettingsGridView* grid = dialog.gridView();
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(1, 2).center());
        QTest::keyClick(grid, Qt::Key_Delete);
        QTest::keyClicks(grid, "300");
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(prompter.texts(), std::vector<std::string>{"The maximum value is 255"});
        QCOMPARE(dialog.model().grid.cell(1, 2), std::string("255"));
        QCOMPARE(dialog.model().grid.currentRow(), 2);

        QTest::keyClick(grid, Qt::Key_Delete);
        QTest::keyClicks(grid, "200");
        QTest::mouseClick(dialog.findChild<QPushButton*>("okButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(s.robot.atRow(4).upper, std::int16_t(255));
        QCOMPARE(s.robot.atRow(5).upper, std::int16_t(200));
    }

    void escapeCancels()
    {
        init();
        ui::SettingsDialogWidget dialog(s, SettingsKind::Velocity);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClicks(dialog.gridView(), "9");
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(dialog.model().closed);
    }

    void captionTypedShowsOnLabelAndGrid()
    {
        init();
        ui::CaptionsDialogWidget dialog(s);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QString("Servos Caption - Default.CFG"));
        auto* box = dialog.findChild<QLineEdit*>("captionBox2");
        QTest::keyClicks(box, "El\"bow");
        QCOMPARE(box->text(), QString::fromUtf8("El\u201Dbow"));
        // The preview is narrow: it shows the caption whole in its tooltip.
        QCOMPARE(dialog.findChild<QLabel*>("captionPreview2")->toolTip(), ui::plainToolTip(box->text()));
        QTest::mouseClick(dialog.findChild<QPushButton*>("okButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(s.grid.cell(6, 0), std::string("El\u201Dbow"));
        QCOMPARE(s.view.servoLabels[2], std::string("El\u201Dbow"));
    }

    // Enter in a caption box presses OK, which is the default button.
    void enterPressesOk()
    {
        init();
        ui::CaptionsDialogWidget dialog(s);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.findChild<QPushButton*>("okButton")->isDefault());
        auto* box = dialog.findChild<QLineEdit*>("captionBox4");
        box->setFocus();
        QTest::keyClicks(box, "Wrist");
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(s.view.servoLabels[4], std::string("Wrist"));
    }
};

QTEST_MAIN(DialogsUiTest)
#include "dialogs_ui_test.moc"
