#pragma once
// Live drive without the line: readings come in, each mapped servo's wanted
// position follows its control (smoothed), and every slot of the line asks
// which command to send. The player calls nextSlot() once per slot while
// the line is live; nothing here blocks or allocates per slot.
#include <array>
#include <optional>
#include <vector>

#include "live/fair_slots.h"
#include "live/live_input.h"
#include "live/live_mapping.h"

namespace kalvor {

class LiveDrive {
public:
    LiveDrive(const Robot& robot, const LiveMapping& mapping);

    // Where the servos stand now (the positions last sent to them).
    void setSent(const std::array<int, 8>& sent);
    // Takes readings in; a control no servo follows is passed over.
    void feed(const std::vector<LiveEvent>& events);
    // Advances the smoothing to `now` (seconds, any steady origin) and gives
    // the command for the slot, if any servo is wanted elsewhere.
    std::optional<ServoCommand> nextSlot(double now);
    // Only advances the smoothing to `now`: for a sender that shares the
    // slots with servos this drive does not know of (a take over the
    // sequence), and picks the command itself.
    void advance(double now);

    // The smoothed wanted positions, none for a servo without a control or
    // whose control has not been read yet.
    const std::array<std::optional<double>, 8>& wanted() const { return smoothed_; }
    const std::array<int, 8>& sent() const { return slots_.sent(); }
    const LiveMapping& mapping() const { return mapping_; }
    const Robot& robot() const { return robot_; }

private:
    Robot robot_;
    LiveMapping mapping_;
    FairSlots slots_;
    std::array<std::optional<double>, 8> target_{};
    std::array<std::optional<double>, 8> smoothed_{};
    std::optional<double> last_;
};

} // namespace kalvor
