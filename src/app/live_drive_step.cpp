#include "app/live_drive_step.h"

#include "app/editor_state.h"
#include "app/port_commands.h"

namespace kalvor {

bool liveDriveAllowed(const EditorState& s)
{
    return s.onLine() && !s.playing && s.line && s.line->isOpen();
}

std::array<int, 8> handedOverPositions(const EditorState& s, const std::array<int, 8>& fallback)
{
    std::array<int, 8> out = fallback;
    for (int i = 0; i < 8; ++i)
        if (const int p = s.pacer.handedOver().at(i); p != SentPositions::kUnknown)
            out[static_cast<std::size_t>(i)] = p;
    return out;
}

bool anyControl(const LiveMapping& mapping)
{
    for (const ServoMapping& m : mapping.servos)
        if (m.source.kind != ControlSource::Kind::None)
            return true;
    return false;
}

bool lineHasRoom(EditorState& s, double now, int ahead)
{
    if (!keepPace(s) || !s.pacer.idle())
        return false;
    const int baud = s.robot.baudRate > 0 ? s.robot.baudRate : 9600;
    const double unsent = s.pacer.unsent(*s.line, baud, now);
    if (unsent < 0) {
        handleLostPort(s);
        return false;
    }
    return unsent <= 3.0 * ahead;
}

bool liveDriveStep(EditorState& s, LiveDrive& drive, double now)
{
    // One command may still be on the wire when the next is taken: the line
    // stays busy while the next position is as fresh as a slot allows.
    if (!liveDriveAllowed(s) || !lineHasRoom(s, now, 1))
        return false;
    const auto c = drive.nextSlot(now);
    if (!c)
        return false;
    if (!queueCommand(s, c->servo, c->position))
        return false;
    s.servosBetweenSteps = true;
    return true;
}

} // namespace kalvor
