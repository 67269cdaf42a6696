#include "devices/sdl_controllers.h"

#include <SDL.h>

#include <algorithm>

namespace kalvor {

// A controller as the mapping counts it: `slot` is the lowest number free
// when it was plugged in, so a controller pulled out and plugged in again
// keeps its number, and its mapping.
struct SdlControllers::Device {
    SDL_JoystickID instance = -1;
    int slot = 0;
    SDL_GameController* controller = nullptr; // one SDL knows the layout of
    SDL_Joystick* joystick = nullptr;         // any other
    std::string name;
};

SdlControllers::SdlControllers()
{
    // The program has its own handlers for Ctrl+C and its own window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) == 0;
    if (!started_)
        return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        open(i);
}

SdlControllers::~SdlControllers()
{
    while (!devices_.empty())
        close(devices_.back()->instance);
    if (started_)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
}

SdlControllers::Device* SdlControllers::find(int instanceId)
{
    for (auto& d : devices_)
        if (d->instance == instanceId)
            return d.get();
    return nullptr;
}

void SdlControllers::open(int deviceIndex)
{
    if (find(SDL_JoystickGetDeviceInstanceID(deviceIndex)))
        return; // already open: the start-up list and the plug-in event both name it
    auto d = std::make_unique<Device>();
    if (SDL_IsGameController(deviceIndex)) {
        d->controller = SDL_GameControllerOpen(deviceIndex);
        d->joystick = d->controller ? SDL_GameControllerGetJoystick(d->controller) : nullptr;
    } else {
        d->joystick = SDL_JoystickOpen(deviceIndex);
    }
    if (!d->joystick)
        return;
    d->instance = SDL_JoystickInstanceID(d->joystick);
    const char* name = d->controller ? SDL_GameControllerName(d->controller) : SDL_JoystickName(d->joystick);
    d->name = name ? name : "Controller";
    while (std::any_of(devices_.begin(), devices_.end(), [&](const auto& x) { return x->slot == d->slot; }))
        ++d->slot;
    devices_.push_back(std::move(d));
}

void SdlControllers::close(int instanceId)
{
    const auto it =
        std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d->instance == instanceId; });
    if (it == devices_.end())
        return;
    if ((*it)->controller)
        SDL_GameControllerClose((*it)->controller);
    else
        SDL_JoystickClose((*it)->joystick);
    devices_.erase(it);
}

void SdlControllers::poll(std::vector<LiveEvent>& out)
{
    if (!started_)
        return;
    SDL_PumpEvents();
    SDL_Event ev[64];
    int n = 0;
    using K = ControlSource::Kind;
    // Only the controllers' events: nothing else of SDL runs here.
    while ((n = SDL_PeepEvents(ev, 64, SDL_GETEVENT, SDL_JOYAXISMOTION, SDL_FINGERDOWN - 1)) > 0) {
        for (int i = 0; i < n; ++i) {
            const SDL_Event& e = ev[i];
            switch (e.type) {
            case SDL_JOYDEVICEADDED: open(e.jdevice.which); break;
            case SDL_JOYDEVICEREMOVED: close(e.jdevice.which); break;
            case SDL_CONTROLLERAXISMOTION:
                if (const Device* d = find(e.caxis.which))
                    out.push_back({{K::Axis, d->slot, 0, e.caxis.axis}, e.caxis.value});
                break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
                if (const Device* d = find(e.cbutton.which))
                    out.push_back({{K::Button, d->slot, 0, e.cbutton.button}, e.cbutton.state == SDL_PRESSED ? 1 : 0});
                break;
            // A controller sends its readings twice, as a controller and as
            // a joystick: the joystick's count only for other devices.
            case SDL_JOYAXISMOTION:
                if (const Device* d = find(e.jaxis.which); d && !d->controller)
                    out.push_back({{K::Axis, d->slot, 0, e.jaxis.axis}, e.jaxis.value});
                break;
            case SDL_JOYBUTTONDOWN:
            case SDL_JOYBUTTONUP:
                if (const Device* d = find(e.jbutton.which); d && !d->controller)
                    out.push_back({{K::Button, d->slot, 0, e.jbutton.button}, e.jbutton.state == SDL_PRESSED ? 1 : 0});
                break;
            default: break;
            }
        }
    }
}

std::string SdlControllers::describe() const
{
    std::string s;
    for (const auto& d : devices_)
        s += (s.empty() ? "" : ", ") + d->name;
    return s;
}

} // namespace kalvor
