#pragma once
// Game controllers and joysticks through SDL2, plugged in or out while the
// program runs. Only SDL's controller and joystick parts are started: no
// window, no sound, no signal handlers of SDL's own. When SDL cannot start
// (no input devices at all, a sandbox), the source stays silent.
#include <memory>
#include <string>
#include <vector>

#include "live/live_input.h"

namespace kalvor {

class SdlControllers : public LiveInput {
public:
    SdlControllers();
    ~SdlControllers() override;
    SdlControllers(const SdlControllers&) = delete;
    SdlControllers& operator=(const SdlControllers&) = delete;

    bool started() const { return started_; }
    // Also opens controllers plugged in and closes those pulled out since.
    // Always from the same thread: SDL reads the devices on it.
    void poll(std::vector<LiveEvent>& out) override;
    std::string describe() const override;

private:
    struct Device;
    void open(int deviceIndex);
    void close(int instanceId);
    Device* find(int instanceId);

    bool started_ = false;
    std::vector<std::unique_ptr<Device>> devices_;
};

} // namespace kalvor
