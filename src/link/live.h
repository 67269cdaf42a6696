#pragma once
// Moving the servos while editing: column moves, homing.
namespace kalvor {

struct Session;

// On Line, brings the servos column by column from ServoColumn to destinatioN.
void currentColAtualize(Session& s, int destinatioN);
// A timed smooth move from the positions of one column to those of another.
void MoveNow(Session& s, int startCol, int finalCol);
// Through the intermediary positions to the home positions.
void GoHome(Session& s);
void cmdHome_Click(Session& s);

} // namespace kalvor
