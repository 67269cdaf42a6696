#pragma once
// Layout is given in twips; at 96 dpi fifteen twips make a pixel.
namespace kalvor::ui {
constexpr int tw(int twips)
{
    return (twips + 7) / 15;
}
constexpr double toTwips(double px)
{
    return px * 15.0;
}
} // namespace kalvor::ui
