#pragma once

#include "core/state/provider_container.h"
#include "features/update/presentation/update_flow.h"

#include <memory>
#include <vector>

namespace zm::shell {

// The two places where the root view meets the connection pieces. Until the
// connection controller exists, the engine hook returns none (the update
// flow then starts the installer without a disconnect).
//
// Whatever a hook must keep watched for the root view's whole life goes into
// `keep` (a Watch moved into a shared_ptr), released when the root view goes.
using KeepAlive = std::vector<std::shared_ptr<void>>;

// Starts the one-time restore of the stored line selection by watching
// selectedNodeHydrationProvider; its value is not used.
void watchSelectedLineRestore(ProviderContainer& container, KeepAlive& keep);

// The engine's first use: watches vpnEngineProvider, so the engine lives for
// the whole run, and returns its disconnect for the update flow (empty:
// there is no engine and the installer starts without one).
update::EngineDisconnect watchVpnEngine(ProviderContainer& container, KeepAlive& keep);

} // namespace zm::shell
