#pragma once
// The On Line and Off Line switches. Selecting a mode in code runs its switch
// at once, as the user's click on the option button would.
namespace kalvor {

struct Session;

void selectOnLine(Session& s);
void selectOffLine(Session& s);

} // namespace kalvor
