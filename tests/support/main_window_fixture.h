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
    QString status() const { return w->findChild<QLabel*>("statusText")->text(); }
};

} // namespace kalvor::test
