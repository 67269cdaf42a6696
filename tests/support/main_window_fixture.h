#pragma once
// The main window on fakes: a scripted prompter, a virtual clock and a fake
// line, started as the program starts it. Widget tests derive their own
// fixtures from it and add the sequence or robot they need.
#include <QLabel>
#include <QtTest>

#include <memory>
#include <string>

#include "app/editor_state.h"
#include "support/fake_line.h"
#include "support/scripted_prompter.h"
#include "ui/main_window.h"

namespace kalvor::test {

// A command that moves the servos goes on beside the event loop: this waits
// for it to end.
inline void waitForMotion(const ui::MainWindow& w)
{
    QTRY_VERIFY_WITH_TIMEOUT(!w.working(), 60000);
}

struct MainWindowFixture {
    EditorState s;
    ScriptedPrompter prompter;
    VirtualClock clock;
    FakeLine line{&clock};
    std::unique_ptr<ui::MainWindow> w;

    explicit MainWindowFixture(bool portOpen, const std::string& configDir = "/nonexistent/kalvor-ui-test")
    {
        s.prompter = &prompter;
        s.clock = &clock;
        s.line = &line;
        s.configDir = configDir;
        if (portOpen)
            line.forceOpen(1);
        w = std::make_unique<ui::MainWindow>(s);
        w->show();
        w->startUp();
        settle();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    void settle() const { waitForMotion(*w); }
    // Five steps of 0.5 s, servo 1 swinging 100 units a step within limits
    // of 20..235, the other servos at home (127).
    void swingServo1()
    {
        for (int r = 4; r <= 11; ++r) {
            s.robot.atRow(r).lower = 20;
            s.robot.atRow(r).upper = 235;
            s.robot.atRow(r).home = 127;
            s.robot.atRow(r).velocity[3] = 30;
        }
        EditorGrid& g = s.grid;
        g.setColumnCount(7);
        const char* swing[] = {"", "27", "127", "227", "127", "27"};
        for (int c = 1; c <= 5; ++c) {
            g.setCell(0, c, std::to_string(c));
            g.setCell(1, c, c == 5 ? "0" : "1");
            g.setCell(2, c, "50");
            for (int r = 4; r <= 11; ++r)
                g.setCell(r, c, r == 4 ? swing[c] : "127");
        }
    }
    QString status() const { return w->findChild<QLabel*>("statusText")->text(); }
};

} // namespace kalvor::test
