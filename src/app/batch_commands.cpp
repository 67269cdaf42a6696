#include "app/batch_commands.h"

#include <cstdint>
#include <exception>

#include "app/configuration_commands.h"
#include "app/editor_state.h"
#include "app/port_commands.h"

namespace kalvor {

CommandResult applyConfigurationRecord(EditorState& s, const ConfigRecord& record)
{
    try {
        applyConfiguration(s, record.settings, record.captions);
    } catch (const std::exception& e) {
        return commandFailed(s, e.what());
    }
    return commandSucceeded(s);
}

CommandResult reopenPortAtBaud(EditorState& s, int baud)
{
    s.robot.baudRate = static_cast<std::int16_t>(baud);
    return openConfiguredPort(s);
}

CommandResult openCommPortAtBaud(EditorState& s, int index, int baud)
{
    s.robot.commPort = static_cast<std::int16_t>(index);
    return reopenPortAtBaud(s, baud);
}

CommandResult lineOpened(const EditorState& s)
{
    if (s.line && s.line->isOpen())
        return commandSucceeded(s);
    return commandFailed(s, s.portProblem);
}

} // namespace kalvor
