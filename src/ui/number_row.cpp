#include "ui/number_row.h"

#include <QKeyEvent>

#include "app/editing.h"
#include "ui/grid_view.h"

namespace kalvor::ui {

int numberRowDigit(const QKeyEvent& e)
{
#if defined(Q_OS_WIN)
    // Virtual keys '0'..'9' are the number row whatever Shift does.
    const quint32 vk = e.nativeVirtualKey();
    return vk >= 0x30 && vk <= 0x39 ? static_cast<int>(vk - 0x30) : -1;
#elif defined(Q_OS_MACOS)
    // kVK_ANSI_0..9 are not in order.
    switch (e.nativeVirtualKey()) {
    case 0x1D: return 0;
    case 0x12: return 1;
    case 0x13: return 2;
    case 0x14: return 3;
    case 0x15: return 4;
    case 0x17: return 5;
    case 0x16: return 6;
    case 0x1A: return 7;
    case 0x1C: return 8;
    case 0x19: return 9;
    default: return -1;
    }
#else
    // X11 and Wayland give the XKB key code: the number row's keys 1..9, 0
    // are 10..19 on every layout.
    const quint32 code = e.nativeScanCode();
    if (code >= 10 && code <= 18)
        return static_cast<int>(code - 9);
    return code == 19 ? 0 : -1;
#endif
}

int gridKeyCodeOf(const QKeyEvent& e)
{
    const int code = gridKeyCode(e.key(), e.modifiers());
    if (code != 0 || (e.modifiers() & Qt::KeypadModifier))
        return code;
    const int digit = numberRowDigit(e);
    return digit >= 0 ? key::Digit0 + digit : 0;
}

} // namespace kalvor::ui
