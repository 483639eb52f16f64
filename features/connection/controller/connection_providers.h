#pragma once

#include "core/state/provider_container.h"
#include "features/connection/controller/connection_controller.h"
#include "platform/vpn/contract/vpn_engine.h"
#include "platform/vpn/os/platform_paths.h"
#include "platform/vpn/os/traffic_guard.h"

#include <optional>
#include <vector>

namespace zm::connection {

extern const NotifierProvider<ConnectionController> connectionControllerProvider;
// The one engine of the run: the Xray engine around the WireGuard engine,
// with the host memory; disposing the provider disposes the engine. On this
// machine it runs over the stand-in tools.
extern const Provider<vpn::VpnEngine> vpnEngineProvider;
// Where the engines find the system's folders and tools: the operating
// system's on Windows, the build's stand-in root (with the stand-in tools of
// the dev run) elsewhere.
extern const Provider<const vpn::PlatformPaths> enginePlatformPathsProvider;
// The engine's leak protection: the traffic guard over this machine's
// filtering platform.
extern const Provider<vpn::TrafficGuard> engineTrafficGuardProvider;
extern const StateProvider<std::optional<vpn::VpnFailure>> connectionFailureProvider;
extern const StateProvider<std::optional<QString>> connectionNoticeProvider;
extern const StateProvider<bool> trafficHeldProvider;
// Always false.
extern const ValueProvider<bool> vpnDemoModeProvider;

// What the app's container needs on top of the providers' own builders: the
// session controller's reset of the connection state (sign-out and session
// loss) and the update flow's disconnect through the controller.
std::vector<Override> connectionOverrides();

} // namespace zm::connection
