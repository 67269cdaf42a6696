#pragma once
// A clock in seconds that never jumps backwards.
namespace kalvor {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double seconds() = 0;
};

// The machine's steady clock.
class SteadyClock : public Clock {
public:
    double seconds() override;
};

} // namespace kalvor
