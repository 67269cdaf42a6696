// Where windows go, from rectangles alone: screens of the common sizes at
// 1x and at a scale of 1.5 (which leaves a third less room in logical
// pixels), a panel, a second monitor that was unplugged.
#include <QtTest>

#include "ui/window_placement.h"

using namespace kalvor::ui;

// Checks two placement functions using plain rectangles only. fitOnScreens keeps a frame, or moves
// and shrinks it, so it lies wholly on one screen. besideWindow puts a window of a given size
// beside a main window, clear of other windows and on the screen. Each test runs a table of named
// cases and stops at the first mismatch, reporting that case's name.
class WindowPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void aFrameIsKeptOrMovedWhollyOntoAScreen()
    {
        const QRect small(0, 0, 1366, 768), large(0, 0, 1920, 1080), scaled(0, 0, 911, 512);
        // panelled leaves the top 24 rows to a panel, and second sits directly right of large,
        // starting at x 1920.
        const QRect panelled(0, 24, 1366, 744), second(1920, 0, 1366, 768);
        const struct {
            const char* what;
            std::vector<QRect> screens;
            QRect frame, expected;
        } cases[] = {
            {"inside stays", {small}, {83, 103, 611, 530}, {83, 103, 611, 530}},
            {"past the right edge", {small}, {900, 103, 611, 530}, {755, 103, 611, 530}},
            {"past the bottom at 1.5x", {scaled}, {55, 69, 611, 520}, {55, 0, 611, 512}},
            {"larger than the screen shrinks", {scaled}, {10, 10, 960, 700}, {0, 0, 911, 512}},
            {"under a panel", {panelled}, {100, 0, 400, 300}, {100, 24, 400, 300}},
            {"on a monitor now gone", {large}, {2500, 200, 430, 290}, {1490, 200, 430, 290}},
            {"far off every screen", {large, second}, {-4000, -3000, 430, 290}, {0, 0, 430, 290}},
            {"straddling two: onto the one it covers most", {large, second}, {1800, 100, 430, 290},
             {1920, 100, 430, 290}},
            {"on the second screen stays", {large, second}, {2000, 100, 430, 290}, {2000, 100, 430, 290}},
        };
        // Past the right edge: 900 + 611 overruns 1366, so x becomes 1366 − 611 = 755. Straddling:
        // the frame spans 1800..2230, covering 120 columns of large and 310 of second, so it moves
        // to second's left edge.
        for (const auto& c : cases)
            QVERIFY2(fitOnScreens(c.frame, c.screens) == c.expected, c.what);
    }

    void aToolWindowGoesBesideTheMainWindowWhereThereIsRoom()
    {
        const QRect large(0, 0, 1920, 1080), small(0, 0, 1366, 768);
        const QRect main(83, 103, 611, 530), mainRight(1300, 103, 611, 530);
        // board is exactly where a 430x290 tool window lands right of main, so the "under the
        // board" case must clear it.
        const QRect board(702, 103, 430, 290);
        const struct {
            const char* what;
            QRect screen, main;
            QSize size;
            std::vector<QRect> others;
            QRect expected;
        } cases[] = {
            {"right of main", large, main, {430, 290}, {}, {702, 103, 430, 290}},
            {"right of main, 1366x768", small, main, {430, 290}, {}, {702, 103, 430, 290}},
            {"left when the right has no room", large, mainRight, {430, 290}, {}, {862, 103, 430, 290}},
            {"right, under the board", large, main, {900, 550}, {board}, {702, 401, 900, 550}},
            {"below when neither side has room", {0, 0, 700, 1000}, {50, 20, 611, 530}, {430, 290}, {},
             {50, 558, 430, 290}},
            {"slid up along the side to stay on the screen", small, {83, 400, 611, 300}, {430, 500}, {},
             {702, 268, 430, 500}},
        };
        // Right of main: 83 + 611 + 8 = 702, an 8-pixel gap. Left: 1300 − 8 − 430 = 862. Under
        // board: 103 + 290 + 8 = 401. Below: 20 + 530 + 8 = 558. Slid up: 768 − 500 = 268.
        for (const auto& c : cases)
            QVERIFY2(besideWindow(c.size, c.main, {c.screen}, c.others) == c.expected, c.what);
    }

    // Where nothing has room (1366x768 at 1.5x is 911x512), the window is
    // still wholly on the screen and covers main as little as it can.
    void withoutRoomItStaysOnTheScreenCoveringLittle()
    {
        const QRect scaled(0, 0, 911, 512);
        const QRect main(0, 0, 611, 480);
        const QRect placed = besideWindow({430, 290}, main, {scaled});
        QVERIFY(scaled.contains(placed));
        QCOMPARE(placed.size(), QSize(430, 290));
        const QRect cover = placed.intersected(main);
        // Only the area is checked. It matches a window flush with the right edge at x 911 − 430 =
        // 481, overlapping main by 130 columns over all 290 rows.
        QCOMPARE(cover.width() * cover.height(), (611 - 481) * 290);

        const QRect tooBig = besideWindow({1200, 700}, main, {scaled});
        // A size larger than the screen in both dimensions yields the whole screen rectangle.
        QCOMPARE(tooBig, scaled);
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_MAIN(WindowPlacementTest)
#include "window_placement_test.moc"
