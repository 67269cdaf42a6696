#pragma once
// A velocity class is given in hundredths of a second per 60 degrees; with
// 170 position units to 60 degrees, units a second = kVelocityScale / velocity.

namespace kalvor {

inline constexpr double kVelocityScale = 17000.0;

} // namespace kalvor
