/*
 * Builds a CommandResult that carries the state's current status text, with an empty reason on
 * success.
 */
#include "app/command_result.h"

#include <utility>

#include "app/editor_state.h"

namespace kalvor {

CommandResult commandSucceeded(const EditorState& s)
{
    return {true, s.view.status, {}};
}

CommandResult commandFailed(const EditorState& s, std::string reason)
{
    return {false, s.view.status, std::move(reason)};
}

} // namespace kalvor
