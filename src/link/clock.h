#pragma once
// A clock in seconds that never jumps backwards.
namespace kalvor {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double seconds() = 0;
    // Lets the thread rest until the clock reads at least t (or a little
    // earlier). Waiting loops call it between polls to spare the CPU; the
    // default rests not at all, so a plain clock just gets polled.
    virtual void sleepUntil(double t) { (void)t; }
};

// The machine's steady clock.
class SteadyClock : public Clock {
public:
    double seconds() override;
    void sleepUntil(double t) override;
};

} // namespace kalvor
