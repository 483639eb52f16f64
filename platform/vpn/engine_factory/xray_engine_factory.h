#pragma once

#include "core/async/clock.h"
#include "core/async/completion.h"
#include "core/network/resolver/name_resolver.h"
#include "platform/vpn/host_pins/tunnel_host_memory.h"
#include "platform/vpn/os/deadline_process_runner.h"
#include "platform/vpn/os/platform_paths.h"
#include "platform/vpn/wireguard/wireguard_engine.h"
#include "platform/vpn/xray/windows_xray_engine.h"

#include <memory>

namespace zm {
class SecureStore;
}

namespace zm::vpn {

// The host memory of the engines, keeping its resolver and clock alive.
std::shared_ptr<TunnelHostMemory> makeTunnelHostMemory(std::shared_ptr<NameResolver> resolver,
                                                       std::shared_ptr<Clock> clock);

// The Xray engine's contact with this machine: xray.exe from the program
// folder of `paths` (on Linux the stand-in root), the process job, the HTTPS
// check from the tunnel adapter's address against the build's endpoints,
// PowerShell for the adapter counters and net.exe for the rights (each run
// within `toolDeadline`), and the traffic guard (`guard`, or else one over
// this machine's filtering platform), letting through the wireguard.exe of
// `paths`.
XrayEngineSeams defaultXrayEngineSeams(std::shared_ptr<Clock> clock, std::shared_ptr<NameResolver> resolver,
                                       std::shared_ptr<const PlatformPaths> paths,
                                       Millis toolDeadline = kToolDeadline,
                                       std::shared_ptr<TrafficGuard> guard = nullptr);

// The engine the rest of the client uses: the Xray engine around the
// WireGuard engine, with the host memory, on the same `paths` as the
// WireGuard engine.
std::shared_ptr<VpnEngine> makeXrayEngine(std::shared_ptr<WireGuardEngine> wireGuard,
                                          std::shared_ptr<TunnelHostMemory> hostMemory,
                                          std::shared_ptr<Clock> clock,
                                          std::shared_ptr<NameResolver> resolver,
                                          std::shared_ptr<const PlatformPaths> paths);

// The whole engine stack on this machine's seams: the WireGuard engine (the
// runtime's processes, the folders of `paths` or else the system's, the
// secure store for its keys, TCP probes) wrapped by the Xray engine with the
// host memory and the traffic guard of defaultXrayEngineSeams. `secureStore`
// must outlive the engine. A tunnel service and configuration file that an
// earlier run left behind are removed once `leftoverRemovalAfter` completes,
// before anything the first connect does with the service.
std::shared_ptr<VpnEngine> makeEngineStack(SecureStore& secureStore, std::shared_ptr<Clock> clock,
                                           std::shared_ptr<NameResolver> resolver,
                                           std::shared_ptr<const PlatformPaths> paths = nullptr,
                                           Millis toolDeadline = kToolDeadline,
                                           std::shared_ptr<TrafficGuard> guard = nullptr,
                                           Completion<> leftoverRemovalAfter = Completion<>::done());

} // namespace zm::vpn
