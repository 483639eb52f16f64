/*
 * Builds the engine stack from objects that partly hold their collaborators by reference, so
 * ownership matters here as much as construction. makeEngineStack creates the WireGuard engine,
 * asks it to remove a leftover tunnel, then wraps it in the Xray engine, which gets its seams from
 * defaultXrayEngineSeams. Small owner structs keep the referenced objects alive, and the shared
 * pointers handed out carry those owners along, through aliasing or a custom deleter.
 */
#include "platform/vpn/engine_factory/xray_engine_factory.h"

#include "platform/vpn/os/defaults/os_defaults.h"
#include "platform/vpn/os/network_info.h"
#include "platform/vpn/os/process_runner.h"
#include "platform/vpn/os/windows_checks.h"
#include "platform/vpn/wireguard/tcp_probe.h"
#include "platform/vpn/wireguard/windows_wireguard_engine.h"

#include <QCoreApplication>
#include <QDir>

namespace zm::vpn {

namespace {

// Objects that hold their collaborators by reference, kept together with
// them; the shared pointers handed out alias the object inside.
struct OwnedHostMemory {
    // The memory has to be built from the members, as the parameters are already moved from and
    // null by then.
    OwnedHostMemory(std::shared_ptr<NameResolver> r, std::shared_ptr<Clock> c)
        : resolver(std::move(r))
        , clock(std::move(c))
        , memory(*resolver, *clock) {}
    std::shared_ptr<NameResolver> resolver;
    std::shared_ptr<Clock> clock;
    // Declared after the two pointers so that it is built last and destroyed first; the references
    // it was given stay valid for its whole life.
    TunnelHostMemory memory;
};

struct OwnedTunnelCheck {
    OwnedTunnelCheck(std::shared_ptr<NameResolver> r, std::shared_ptr<Clock> c)
        : resolver(std::move(r))
        , clock(std::move(c))
        , check(*clock, *resolver) {}
    std::shared_ptr<NameResolver> resolver;
    std::shared_ptr<Clock> clock;
    // Last for the same reason as the memory in OwnedHostMemory.
    HttpsTunnelCheck check;
};

} // namespace

std::shared_ptr<TunnelHostMemory> makeTunnelHostMemory(std::shared_ptr<NameResolver> resolver,
                                                       std::shared_ptr<Clock> clock) {
    auto owned = std::make_shared<OwnedHostMemory>(std::move(resolver), std::move(clock));
    // The pointer addresses the inner memory but shares the count of the whole struct, so the
    // resolver and the clock live until its last copy is gone.
    return std::shared_ptr<TunnelHostMemory>(owned, &owned->memory);
}

XrayEngineSeams defaultXrayEngineSeams(std::shared_ptr<Clock> clock, std::shared_ptr<NameResolver> resolver,
                                       std::shared_ptr<const PlatformPaths> paths, Millis toolDeadline,
                                       std::shared_ptr<TrafficGuard> guard) {
    // The runner and the check take copies of clock, so both must be built before clock is moved
    // into the seams. The same goes for paths, which the two lambdas below copy before its move.
    auto runner =
        std::make_shared<DeadlineProcessRunner>(std::make_shared<QtProcessRunner>(), clock, toolDeadline);
    auto check = std::make_shared<OwnedTunnelCheck>(std::move(resolver), clock);

    XrayEngineSeams seams;
    seams.clock = std::move(clock);
    seams.launcher = std::make_shared<QtChildLauncher>();
    seams.environment = QProcessEnvironment::systemEnvironment();
    seams.job = defaultProcessSupervisor();
    seams.tunnelCheck = std::shared_ptr<TunnelCheck>(check, &check->check);
    // The lambda shares ownership of runner and paths, so the seam can still be called after this
    // function has returned.
    seams.adapterStats = [runner, paths](QString name) {
        return readWindowsAdapterStats(*runner, *paths, std::move(name));
    };
    seams.isAdministrator = [runner, paths] { return windowsIsAdministrator(*runner, *paths); };
    // A guard passed in wins; defaultFilteringPlatform is called only when there is none.
    seams.guard =
        guard ? std::move(guard) : std::make_shared<WindowsTrafficGuard>(defaultFilteringPlatform());
    seams.networkInfo = std::make_shared<QtNetworkInfo>();
    seams.paths = std::move(paths);
    seams.programPath = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    return seams;
}

std::shared_ptr<VpnEngine> makeXrayEngine(std::shared_ptr<WireGuardEngine> wireGuard,
                                          std::shared_ptr<TunnelHostMemory> hostMemory,
                                          std::shared_ptr<Clock> clock,
                                          std::shared_ptr<NameResolver> resolver,
                                          std::shared_ptr<const PlatformPaths> paths) {
    // No tool deadline and no guard are passed on, so the defaults apply: kToolDeadline and a
    // newly made guard.
    return std::make_shared<WindowsXrayEngine>(
        std::move(hostMemory), std::move(wireGuard),
        defaultXrayEngineSeams(std::move(clock), std::move(resolver), std::move(paths)));
}

namespace {

// What the WireGuard engine's seams refer to, kept as long as the engine.
struct WireGuardSeamsOwner {
    std::shared_ptr<const PlatformPaths> paths;
    QtNetworkInfo networkInfo;
    std::unique_ptr<QtTcpProbe> tcpProbe;
};

} // namespace

std::shared_ptr<VpnEngine> makeEngineStack(SecureStore& secureStore, std::shared_ptr<Clock> clock,
                                           std::shared_ptr<NameResolver> resolver,
                                           std::shared_ptr<const PlatformPaths> paths, Millis toolDeadline,
                                           std::shared_ptr<TrafficGuard> guard,
                                           Completion<> leftoverRemovalAfter) {
    // Filled in completely before the engine is made, because the seams are given the objects
    // behind these pointers.
    auto owner = std::make_shared<WireGuardSeamsOwner>();
    // One source of every folder for both engines.
    owner->paths = paths ? std::move(paths) : std::shared_ptr<const PlatformPaths>(defaultPlatformPaths());
    owner->tcpProbe = std::make_unique<QtTcpProbe>(*clock);
    auto engine = std::make_shared<WindowsWireGuardEngine>(
        WireGuardEngineSeams{std::make_shared<QtProcessRunner>(), *owner->paths, secureStore, clock,
                             *resolver, owner->networkInfo, *owner->tcpProbe, toolDeadline});
    // A tunnel of an earlier run that never disconnected must not stay up
    // (and its key on disk) while the client shows no connection.
    engine->removeLeftoverTunnel(std::move(leftoverRemovalAfter));
    // A separately counted pointer to the same engine: its deleter ignores the argument and holds
    // the real owners instead. The engine is let go before the objects it refers to. The explicit
    // resets fix that order, since C++ does not specify in which order a closure destroys its
    // captures.
    std::shared_ptr<WireGuardEngine> wireGuard(engine.get(),
                                               [engine, owner, clock, resolver](WireGuardEngine*) mutable {
                                                   engine.reset();
                                                   owner.reset();
                                               });
    // Uses owner->paths, because paths itself was null or has been moved from above.
    return std::make_shared<WindowsXrayEngine>(
        makeTunnelHostMemory(resolver, clock), std::move(wireGuard),
        defaultXrayEngineSeams(clock, resolver, owner->paths, toolDeadline, std::move(guard)));
}

} // namespace zm::vpn
