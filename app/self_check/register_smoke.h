#pragma once

#include "core/async/task.h"
#include "core/state/provider_container.h"

#include <vector>

namespace zm {

// The registration self-check: in a container of its own, logs the API base
// address and attempts a registration the service must refuse. Exit codes:
// 0 the service answered with an error, 2 the registration succeeded, 3 a
// configuration error, 4 anything else. `overrides` serve tests only.
Task<int> runRegisterSmoke(std::vector<Override> overrides = {});

// The entry point's self-check branch: when ZM_SMOKE_REGISTER is exactly "1",
// runs the self-check without a display and ends the process with its code.
void runSelfCheckIfRequested();

} // namespace zm
