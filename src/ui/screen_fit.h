#pragma once
// Keeps windows on the screen: the placement of window_placement.h applied
// to real windows, whose frames the window manager adds (and reports only
// once a window is shown).
#include <QMargins>
#include <QObject>
#include <QRect>
#include <vector>

class QWidget;

namespace kalvor::ui {

// The screens' areas without panels and docks, in logical pixels.
std::vector<QRect> availableScreenAreas();

// The frame around a window: its own once the window manager has drawn it,
// else that of another window of ours, else a common one.
QMargins windowFrame(const QWidget* window);

// The window's frame as it is, or as it will be once shown.
QRect frameRect(const QWidget* window);

// Moves (and if need be shrinks) the window so that its frame lies wholly on
// a screen.
void fitOnScreen(QWidget* window);

// Puts a window that is about to be shown beside `main`, clear of the other
// windows shown, wholly on the screen.
void placeBeside(QWidget* window, const QWidget* main);

// Fits every window the application shows onto the screens, once at the
// show and again when the window manager has added the frame.
class ScreenKeeper : public QObject {
    Q_OBJECT
public:
    explicit ScreenKeeper(QObject* parent = nullptr);
    ~ScreenKeeper() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace kalvor::ui
