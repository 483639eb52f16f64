#pragma once

#include "core/async/clock.h"
#include "core/network/resolver/name_resolver.h"
#include "platform/vpn/host_pins/tunnel_host_memory.h"
#include "platform/vpn/xray/windows_xray_engine.h"

#include <memory>

namespace zm::vpn {

// The folder of wireguard.exe, which the traffic guard lets through.
inline constexpr char kWireGuardToolsFolder[] = "C:\\Program Files\\WireGuard";

// The host memory of the engines, keeping its resolver and clock alive.
std::shared_ptr<TunnelHostMemory> makeTunnelHostMemory(std::shared_ptr<NameResolver> resolver,
                                                       std::shared_ptr<Clock> clock);

// The Xray engine's contact with this machine: xray.exe from the program
// folder (on Linux the stand-in root), the process job, the HTTPS check from
// the tunnel adapter's address against the build's endpoints, PowerShell for
// the adapter counters, net.exe for the rights and the traffic guard over
// the filtering platform.
XrayEngineSeams defaultXrayEngineSeams(std::shared_ptr<Clock> clock, std::shared_ptr<NameResolver> resolver);

// The engine the rest of the client uses: the Xray engine around the
// WireGuard engine (`wireGuard` and its `controls`, usually one object), with
// the host memory.
std::shared_ptr<VpnEngine> makeXrayEngine(std::shared_ptr<VpnEngine> wireGuard,
                                          std::shared_ptr<WireGuardControls> controls,
                                          std::shared_ptr<TunnelHostMemory> hostMemory,
                                          std::shared_ptr<Clock> clock,
                                          std::shared_ptr<NameResolver> resolver);

} // namespace zm::vpn

#include "platform/vpn/os/platform_paths.h"

namespace zm {
class SecureStore;
}

namespace zm::vpn {

// The whole engine stack on this machine's seams: the WireGuard engine (the
// runtime's processes, the system's folders, the secure store for its keys,
// TCP probes) wrapped by the Xray engine with the host memory. `secureStore`
// must outlive the engine.
std::shared_ptr<VpnEngine> makeEngineStack(SecureStore& secureStore, std::shared_ptr<Clock> clock,
                                           std::shared_ptr<NameResolver> resolver,
                                           std::unique_ptr<PlatformPaths> paths = nullptr);

} // namespace zm::vpn
