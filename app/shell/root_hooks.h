#pragma once

#include "core/state/provider_container.h"
#include "features/update/state/update_flow.h"

#include <memory>
#include <vector>

namespace zm::shell {

// The places where the root view meets the connection pieces.
//
// Whatever a hook must keep watched for the root view's whole life goes into
// `keep` (a Watch moved into a shared_ptr), released when the root view goes.
using KeepAlive = std::vector<std::shared_ptr<void>>;

// Starts the one-time restore of the stored line selection by watching
// selectedNodeHydrationProvider; its value is not used.
void watchSelectedLineRestore(ProviderContainer& container, KeepAlive& keep);

// The engine's first use: watches vpnEngineProvider, so the engine lives for
// the whole run, and returns the disconnect for the update flow: the
// connection controller's.
update::EngineDisconnect watchVpnEngine(ProviderContainer& container, KeepAlive& keep);

// The app's overrides plus what the connection pieces fill in (the session
// controller's reset of the connection state, the update flow's disconnect),
// unless the caller overrides those itself.
std::vector<Override> withConnectionWiring(std::vector<Override> overrides);

} // namespace zm::shell
