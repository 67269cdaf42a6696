#pragma once
// Digit keys by their place on the keyboard. With Shift (or on layouts whose
// number row types other characters first) Qt reports the character, such as
// Key_Exclam for Shift+1, while the grids want the digit key itself, as a key
// code names it.
class QKeyEvent;

namespace kalvor::ui {

// 0..9 for a key of the main keyboard's number row, read from the native
// scan code or virtual key; -1 for any other key.
int numberRowDigit(const QKeyEvent& e);

// The grid's key code for a key event: gridKeyCode of its Qt key, and for a
// number-row key whatever character it typed, the code of its digit.
int gridKeyCodeOf(const QKeyEvent& e);

} // namespace kalvor::ui
