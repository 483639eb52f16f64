#include "platform/vpn/engine_factory/xray_engine_factory.h"

#include "platform/vpn/os/defaults/os_defaults.h"
#include "platform/vpn/os/windows_checks.h"

#include <QCoreApplication>
#include <QDir>

namespace zm::vpn {

namespace {

// Objects that hold their collaborators by reference, kept together with
// them; the shared pointers handed out alias the object inside.
struct OwnedHostMemory {
    OwnedHostMemory(std::shared_ptr<NameResolver> r, std::shared_ptr<Clock> c)
        : resolver(std::move(r))
        , clock(std::move(c))
        , memory(*resolver, *clock) {}
    std::shared_ptr<NameResolver> resolver;
    std::shared_ptr<Clock> clock;
    TunnelHostMemory memory;
};

struct OwnedTunnelCheck {
    OwnedTunnelCheck(std::shared_ptr<NameResolver> r, std::shared_ptr<Clock> c)
        : resolver(std::move(r))
        , clock(std::move(c))
        , check(*clock, *resolver) {}
    std::shared_ptr<NameResolver> resolver;
    std::shared_ptr<Clock> clock;
    HttpsTunnelCheck check;
};

} // namespace

std::shared_ptr<TunnelHostMemory> makeTunnelHostMemory(std::shared_ptr<NameResolver> resolver,
                                                       std::shared_ptr<Clock> clock) {
    auto owned = std::make_shared<OwnedHostMemory>(std::move(resolver), std::move(clock));
    return std::shared_ptr<TunnelHostMemory>(owned, &owned->memory);
}

XrayEngineSeams defaultXrayEngineSeams(std::shared_ptr<Clock> clock, std::shared_ptr<NameResolver> resolver) {
    std::shared_ptr<const PlatformPaths> paths = defaultPlatformPaths();
    auto runner = std::make_shared<QtProcessRunner>();
    auto check = std::make_shared<OwnedTunnelCheck>(std::move(resolver), clock);

    XrayEngineSeams seams;
    seams.clock = std::move(clock);
    seams.launcher = std::make_shared<QtChildLauncher>();
    seams.environment = QProcessEnvironment::systemEnvironment();
    seams.job = defaultProcessSupervisor();
    seams.tunnelCheck = std::shared_ptr<TunnelCheck>(check, &check->check);
    seams.adapterStats = [runner, paths](QString name) {
        return readWindowsAdapterStats(*runner, *paths, std::move(name));
    };
    seams.isAdministrator = [runner, paths] { return windowsIsAdministrator(*runner, *paths); };
    seams.guard = std::make_shared<WindowsTrafficGuard>(defaultFilteringPlatform());
    seams.networkInfo = std::make_shared<QtNetworkInfo>();
    seams.programFolder = paths->programFolder();
    seams.programPath = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    seams.wireGuardFolder = QString::fromLatin1(kWireGuardToolsFolder);
    return seams;
}

std::shared_ptr<VpnEngine> makeXrayEngine(std::shared_ptr<VpnEngine> wireGuard,
                                          std::shared_ptr<WireGuardControls> controls,
                                          std::shared_ptr<TunnelHostMemory> hostMemory,
                                          std::shared_ptr<Clock> clock,
                                          std::shared_ptr<NameResolver> resolver) {
    return std::make_shared<WindowsXrayEngine>(std::move(hostMemory), std::move(wireGuard),
                                               std::move(controls),
                                               defaultXrayEngineSeams(std::move(clock), std::move(resolver)));
}

} // namespace zm::vpn

#include "platform/vpn/os/network_info.h"
#include "platform/vpn/os/process_runner.h"
#include "platform/vpn/wireguard/tcp_probe.h"
#include "platform/vpn/wireguard/windows_wireguard_engine.h"

namespace zm::vpn {
namespace {

// The WireGuard engine's extras, as the Xray engine reaches them.
class WireGuardEngineControls final : public WireGuardControls {
public:
    explicit WireGuardEngineControls(std::shared_ptr<WireGuardEngine> engine)
        : m_engine(std::move(engine)) {}
    void setEndpointOverride(std::optional<QString> endpoint) override {
        m_engine->setEndpointOverride(std::move(endpoint));
    }
    void setOnServiceLoss(std::function<Task<void>()> hook) override {
        m_engine->setOnServiceLoss(std::move(hook));
    }
    Task<std::optional<qint64>> handshakeAgeSeconds() override { return m_engine->handshakeAgeSeconds(); }
    void clearTunnelDiagnostic() override { m_engine->clearTunnelDiagnostic(); }

private:
    std::shared_ptr<WireGuardEngine> m_engine;
};

// What the WireGuard engine's seams refer to, kept as long as the engine.
struct WireGuardSeamsOwner {
    QtProcessRunner runner;
    std::unique_ptr<PlatformPaths> paths;
    QtNetworkInfo networkInfo;
    std::unique_ptr<QtTcpProbe> tcpProbe;
};

} // namespace

std::shared_ptr<VpnEngine> makeEngineStack(SecureStore& secureStore, std::shared_ptr<Clock> clock,
                                           std::shared_ptr<NameResolver> resolver,
                                           std::unique_ptr<PlatformPaths> paths) {
    auto owner = std::make_shared<WireGuardSeamsOwner>();
    owner->paths = paths ? std::move(paths) : defaultPlatformPaths();
    owner->tcpProbe = std::make_unique<QtTcpProbe>(*clock);
    auto engine = std::make_shared<WindowsWireGuardEngine>(WireGuardEngineSeams{
        owner->runner, *owner->paths, secureStore, *clock, *resolver, owner->networkInfo, *owner->tcpProbe});
    std::shared_ptr<WireGuardEngine> wireGuard(engine.get(),
                                               [engine, owner, clock, resolver](WireGuardEngine*) mutable {
                                                   engine.reset();
                                                   owner.reset();
                                               });
    auto controls = std::make_shared<WireGuardEngineControls>(wireGuard);
    return makeXrayEngine(wireGuard, std::move(controls), makeTunnelHostMemory(resolver, clock), clock,
                          resolver);
}

} // namespace zm::vpn
