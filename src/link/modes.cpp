/*
 * Sets the On Line and Off Line option state in the view. On Line needs an open port; Off Line
 * re-enables the editing menus, disables playing, moves focus to the grid and ends any homing.
 */
#include "link/modes.h"

#include "app/session.h"
#include "link/live.h"
#include "sequence/cell_entry.h"

namespace kalvor {

void selectOnLine(Session& s)
{
    s.view.optOnLine = true;
    s.view.optOffLine = false;
    if (!s.line || !s.line->isOpen()) {
        s.setStatus("Error! Comm port not opened.");
        // Falling back keeps the error text, since selectOffLine sets no status.
        selectOffLine(s);
        return;
    }
    s.setStatus("Online operation enabled.");
}

void selectOffLine(Session& s)
{
    s.view.optOnLine = false;
    s.view.optOffLine = true;
    auto& v = s.view;
    v.mnuSelectAll.enabled = true;
    v.cmdPlayOne.enabled = false;
    v.cmdPlay.enabled = false;
    v.mnuPasteOvr.enabled = true;
    for (int i = 1; i <= 3; ++i)
        v.mnuInterp[i].enabled = true;
    v.focus = FocusTarget::Grid;
    s.vars.HomingInProgress = false;
}

} // namespace kalvor
