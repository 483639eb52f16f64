#pragma once

#include "core/async/task.h"
#include "core/state/provider_container.h"

#include <functional>
#include <vector>

namespace zm {

// What a sign-out or a session loss resets besides the session: the
// connection state (the selected line, the connection controller, the line
// catalogue, the latency map, the last failure — in that order) and, after a
// session loss, the engine. The connection pieces fill these in; each step's
// errors are ignored.
struct SessionResetHooks {
    std::vector<std::function<void(const Ref&)>> clearConnectionState;
    std::function<Task<void>(const Ref&)> disconnectEngine;
};

extern const Provider<SessionResetHooks> sessionResetHooksProvider;

} // namespace zm
