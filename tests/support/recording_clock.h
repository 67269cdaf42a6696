#pragma once
// The machine's steady clock, keeping its last reading. The pacer reads the
// program's clock just before it hands bytes over, so for a line wrapped in a
// test, the last reading when a write comes is the moment the pacer judged
// the line by, however late the machine then let the write run. Read from the
// program's thread only.
#include "link/clock.h"

namespace kalvor::test {

class RecordingClock : public Clock {
public:
    double seconds() override { return last = inner_.seconds(); }
    void sleepUntil(double t) override { inner_.sleepUntil(t); }
    double last = 0;

private:
    SteadyClock inner_;
};

} // namespace kalvor::test
