// The settings and captions dialogs' widgets, offscreen: typing and buttons
// go through Qt into the core.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/session.h"
#include "support/scripted_prompter.h"
#include "ui/captions_dialog.h"
#include "ui/settings_dialog.h"

using namespace kalvor;

class DialogsUiTest : public QObject {
    Q_OBJECT

    Session s;
    test::ScriptedPrompter prompter;
    test::MemoryClipboard clipboard;

    void init()
    {
        s = Session{};
        prompter.boxes.clear();
        s.prompter = &prompter;
        s.clipboard = &clipboard;
        s.vars.ConfigFileName = "Default.CFG";
        for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
            s.vars.LimitTable[1][r] = 10;
            s.vars.LimitTable[2][r] = 240;
        }
    }

private slots:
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
        QCOMPARE(dialog.model().grid.Row(), 2);

        QTest::keyClick(grid, Qt::Key_Delete);
        QTest::keyClicks(grid, "200");
        QTest::mouseClick(dialog.findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(s.vars.LimitTable[2][4], std::int16_t(255));
        QCOMPARE(s.vars.LimitTable[2][5], std::int16_t(200));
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
        auto* box = dialog.findChild<QLineEdit*>("txtCaption2");
        QTest::keyClicks(box, "El\"bow");
        QCOMPARE(box->text(), QString::fromUtf8("El\u201Dbow"));
        QCOMPARE(dialog.findChild<QLabel*>("lblMove2")->text(), box->text());
        QTest::mouseClick(dialog.findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(s.Grid1.cell(6, 0), std::string("El\u201Dbow"));
        QCOMPARE(s.view.lblMove[2], std::string("El\u201Dbow"));
    }
};

QTEST_MAIN(DialogsUiTest)
#include "dialogs_ui_test.moc"
