#pragma once
// How the live controls drive the servos: for each servo the control it
// follows and how a raw reading of that control becomes a wanted position.
// Kept in the program's settings per robot configuration name, as a text.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "robot/robot.h"

namespace kalvor {

// A control of an input device. Controllers are counted in the order they
// were plugged in (device 0 the first); MIDI channels are 0..15 (shown
// 1..16).
struct ControlSource {
    enum class Kind { None, Axis, Button, MidiControl, MidiNote };
    Kind kind = Kind::None;
    int device = 0;  // controllers only
    int channel = 0; // MIDI only
    int number = 0;  // axis, button, controller or note number

    bool operator==(const ControlSource&) const = default;
};

// Raw readings: an axis -32768..32767, a button 0 or 1, a MIDI control
// 0..127, a note its velocity (0 = released).
int rawMinimum(ControlSource::Kind kind);
int rawMaximum(ControlSource::Kind kind);

struct ServoMapping {
    ControlSource source;
    int lower = 0;   // where the control's low end puts the servo
    int upper = 255; // and its high end; held inside the servo's limits
    bool invert = false;
    int deadZone = 0;    // percent of the control's travel around its middle that reads as the middle, 0..50
    int smoothingMs = 0; // time constant of the smoothing, 0 = none

    bool operator==(const ServoMapping&) const = default;
};

struct LiveMapping {
    std::array<ServoMapping, 8> servos{};

    bool operator==(const LiveMapping&) const = default;
};

// The control's reading as a fraction 0..1 of its travel, after the dead
// zone and invert.
double controlFraction(const ServoMapping& m, int raw);

// The wanted position for a raw reading, inside the servo's limits (the
// limits win over a range set wider, or set when the limits were wider).
double wantedPosition(const ServoMapping& m, int raw, const ServoSettings& limits);

// A new mapping for a servo: its whole range of limits, no control.
LiveMapping defaultMapping(const Robot& robot);

// One line per servo: "servo=1 kind=axis device=0 channel=0 number=2
// lower=10 upper=240 invert=0 dead=5 smooth=80".
std::string mappingText(const LiveMapping& mapping);
// Reads mappingText; unknown keys and lines are passed over so that older
// and newer programs share the settings. Servos not named keep `base`.
LiveMapping mappingFromText(std::string_view text, const LiveMapping& base);

// "Axis 2 (controller 1)", "MIDI CC 7 ch 1", "-".
std::string sourceLabel(const ControlSource& s);

} // namespace kalvor
