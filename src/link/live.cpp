#include "link/live.h"

#include "app/session.h"

namespace kalvor {

void currentColAtualize(Session& s, int destinatioN)
{
    if (!s.onLine())
        return;
    s.vars.ServoColumn = static_cast<std::int16_t>(destinatioN);
}

void MoveNow(Session& s, int, int finalCol)
{
    if (!s.onLine() && !s.vars.HomingInProgress)
        return;
    s.vars.ServoColumn = static_cast<std::int16_t>(finalCol);
}

void GoHome(Session&) {}
void cmdHome_Click(Session& s) { GoHome(s); }

} // namespace kalvor
