#pragma once
#include <QPixmap>

namespace kalvor::ui {
// Our emblem: a servo with its horn, drawn rather than shipped as a file.
QPixmap kalvorPicture(const QSize& size);
} // namespace kalvor::ui
