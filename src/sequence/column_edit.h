#pragma once
// Moving cells through the clipboard and changing the number of steps by
// whole columns. Every command leaves the grid ending in one empty spare
// column, with headers numbered 1..n.
namespace kalvor {

struct Session;

void mnuCopy_Click(Session& s);
void mnuCut_Click(Session& s);
void mnuPasteOvr_Click(Session& s);
void mnuPasteIns_Click(Session& s);
void PasteIns(Session& s);

void ColInsert(Session& s);
void ColDelete(Session& s);
void ColBkspace(Session& s);

} // namespace kalvor
