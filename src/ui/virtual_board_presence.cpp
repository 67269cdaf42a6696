/*
 * Keeps a VirtualSscWindow in step with whether any configured port is the virtual board. follow()
 * compares anyPortVirtual with the answer it last saw. The first time it is true, create() builds
 * the window, registers it with WindowPlaces and adds its Window menu entry; later changes only
 * hide or reshow the window and the entry. Captions are copied from the session's servo labels
 * whenever the main window refreshes.
 */
#include "ui/virtual_board_presence.h"

#include <QAction>
#include <QMenu>

#include <array>
#include <string>

#include "app/editor_state.h"
#include "link/host_line.h"
#include "ui/main_window.h"
#include "ui/tool_windows.h"
#include "ui/virtual_ssc_window.h"
#include "ui/window_places.h"

namespace kalvor::ui {

VirtualBoardPresence::VirtualBoardPresence(MainWindow& main, EditorState& session, std::shared_ptr<VirtualSsc> board,
                                           WindowPlaces& places)
    : QObject(&main), main_(main), s_(session), board_(std::move(board)), places_(places)
{
    connect(&main_, &MainWindow::refreshed, this, &VirtualBoardPresence::showCaptions);
}

void VirtualBoardPresence::create()
{
    // A tool window of the main window's, so that the window manager keeps
    // it above the main window rather than hidden behind it.
    window_ = new VirtualSscWindow(board_, &main_);
    window_->setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // True when a saved place was restored; that place is then kept, and the board is placed
    // beside the main window otherwise.
    const bool remembered = places_.remember(window_, QStringLiteral("virtualSsc"));
    // Closed, the board only hides; the Window menu brings it back.
    entry_ = addToolWindowEntry(main_.windowMenu(), window_, QStringLiteral("Virtual SSC"), "virtualSscAction");
    showCaptions();
    if (remembered)
        showWithoutFocus(*window_, main_);
    else
        showBesideMainWindow(*window_, main_);
}

void VirtualBoardPresence::follow()
{
    const bool isVirtual = anyPortVirtual(s_.configDir);
    // Returns early when nothing changed, unless ports are virtual and window_ has become null, in
    // which case the window is created again.
    if (isVirtual == wasVirtual_ && (window_ || !isVirtual))
        return;
    wasVirtual_ = isVirtual;
    if (!isVirtual) {
        if (window_)
            window_->hide();
        if (entry_)
            entry_->setVisible(false);
        return;
    }
    if (!window_) {
        create();
        return;
    }
    entry_->setVisible(true);
    showWithoutFocus(*window_, main_);
}

VirtualSscWindow* VirtualBoardPresence::window() const
{
    return window_.data();
}

void VirtualBoardPresence::showCaptions()
{
    if (!window_)
        return;
    // The eight session labels are copied into the fixed array the window takes.
    std::array<std::string, 8> names;
    for (int k = 0; k < 8; ++k)
        names[static_cast<std::size_t>(k)] = s_.view.servoLabels[static_cast<std::size_t>(k)];
    window_->setCaptions(names);
}

} // namespace kalvor::ui
