#pragma once
// The "Virtual SSC" window is there while a port is the built-in board: it
// opens beside the main window when ports.ini names "virtual" (at start or
// once Serial Ports... has saved such a choice) and hides, with its Window
// menu entry, when no port does any more.
#include <QObject>
#include <QPointer>
#include <memory>

class QAction;

namespace kalvor {
struct EditorState;
class VirtualSsc;
} // namespace kalvor

namespace kalvor::ui {

class MainWindow;
class VirtualSscWindow;
class WindowPlaces;

class VirtualBoardPresence : public QObject {
    Q_OBJECT
public:
    VirtualBoardPresence(MainWindow& main, EditorState& session, std::shared_ptr<VirtualSsc> board,
                         WindowPlaces& places);

    // Shows or hides the window as ports.ini says now.
    void follow();
    VirtualSscWindow* window() const;

private:
    void create();
    void showCaptions();

    MainWindow& main_;
    EditorState& s_;
    std::shared_ptr<VirtualSsc> board_;
    WindowPlaces& places_;
    QPointer<VirtualSscWindow> window_;
    QAction* entry_ = nullptr;
    bool wasVirtual_ = false;
};

} // namespace kalvor::ui
