#pragma once

#include "core/async/clock.h"
#include "core/async/completion.h"
#include "core/async/guard.h"
#include "core/async/serial_queue.h"
#include "core/network/resolver/name_resolver.h"
#include "core/storage/secure_store.h"
#include "platform/vpn/os/deadline_process_runner.h"
#include "platform/vpn/os/network_info.h"
#include "platform/vpn/os/platform_paths.h"
#include "platform/vpn/os/process_runner.h"
#include "platform/vpn/profiles/wireguard_profile.h"
#include "platform/vpn/wireguard/config_folder.h"
#include "platform/vpn/wireguard/handshake_sampler.h"
#include "platform/vpn/wireguard/tcp_probe.h"
#include "platform/vpn/wireguard/tunnel_service.h"
#include "platform/vpn/wireguard/wireguard_engine.h"
#include "platform/vpn/wireguard/wireguard_keys.h"

#include <memory>
#include <optional>

namespace zm::vpn {

// What the engine reaches the machine through. The runner and the clock are
// shared with the tool runs in flight, which may outlive the engine (the
// teardown that `dispose` starts); every other seam must outlive it.
struct WireGuardEngineSeams {
    std::shared_ptr<ProcessRunner> runner;
    const PlatformPaths& paths;
    SecureStore& secureStore;
    std::shared_ptr<Clock> clock;
    NameResolver& resolver;
    const NetworkInfo& networkInfo;
    TcpProbe& tcpProbe;
    // How long one tool run may take before it is killed.
    Millis toolDeadline = kToolDeadline;
};

// Runs WireGuard lines through the tunnel service of WireGuard for Windows:
// writes the configuration into a folder only SYSTEM and the Administrators
// may touch, installs it as the service, and samples the tunnel once a
// second until a fresh handshake confirms it, then for its statistics.
//
// Every connect, teardown and disconnect starts a new generation; a step of
// an older one ends without any event. Installing and removing the service
// and wiping the file run one after another on one queue, so a disconnect
// arriving while the installer runs removes what it installed. Every tool
// run has a deadline, so one that never returns cannot hold the queue.
// Once disposed, the engine is inert.
class WindowsWireGuardEngine final : public WireGuardEngine {
public:
    explicit WindowsWireGuardEngine(WireGuardEngineSeams seams);
    ~WindowsWireGuardEngine() override;
    WindowsWireGuardEngine(const WindowsWireGuardEngine&) = delete;
    WindowsWireGuardEngine& operator=(const WindowsWireGuardEngine&) = delete;

    Stream<VpnStatus> status() const override { return m_status.stream(); }
    Stream<VpnStats> stats() const override { return m_stats.stream(); }
    Stream<VpnFailure> failures() const override { return m_failures.stream(); }

    std::optional<TunnelDiagnostic> tunnelDiagnostic() const override { return m_diagnostic; }
    bool reportsHandshake() const override { return !m_disposed; }
    bool canRecover() const override { return false; }
    bool supportsLatencyProbe() const override { return !m_disposed; }

    Task<bool> prepare() override;
    Task<QString> publicKey(QString identity) override;
    Task<void> connect(ConnectProfilePtr profile) override;
    Task<void> disconnect() override;
    Task<void> applyPolicy(bool leakProtect) override;
    Task<bool> holdTraffic() override;
    Task<void> releaseTraffic() override;
    Task<std::optional<qint64>> probe(QString host, int port) override;
    Task<std::optional<qint64>> probeTunnel() override;
    Task<qint64> networkEpoch() override;
    void dispose() override;

    void setOnServiceLoss(ServiceLossHook hook) override { m_onServiceLoss = std::move(hook); }
    void setEndpointOverride(std::optional<QString> endpoint) override {
        m_endpointOverride = std::move(endpoint);
    }
    Task<std::optional<qint64>> handshakeAgeSeconds() override;
    void clearTunnelDiagnostic() override { m_diagnostic.reset(); }

    // Where the configuration file is written.
    const QString& configPath() const { return m_folder.configPath(); }

    // Removes a tunnel service of our name and wipes the configuration file
    // with its key, as left behind by a run that ended without a disconnect
    // (a crash, a kill, a power loss). Emits nothing. Queued at once, ahead
    // of whatever a later connect or disconnect queues; its tools start when
    // `after` completes (a start-up that has not yet drawn its first frame
    // holds them back) or the engine is disposed. Call it once, before the
    // first connect.
    void removeLeftoverTunnel(Completion<> after = Completion<>::done());

private:
    struct Logs {
        QString text;
        QString serviceState;
    };
    using Attempt = Liveness::Guard;

    Task<void> runAttempt(std::shared_ptr<const WireGuardProfile> profile, std::optional<QString> endpoint,
                          Attempt attempt);
    Task<void> failAttempt(std::exception_ptr error, bool fileWritten, Attempt attempt);
    Task<bool> waitUntilGone(Attempt attempt);
    Task<std::optional<QString>> waitUntilRunning(Attempt attempt);
    Task<std::optional<ProcessResult>> install(Attempt attempt);
    Task<QString> preferIPv4Endpoint(QString endpoint);
    bool defaultIPv6() const;
    Task<Logs> collectLogs();

    // Service-changing steps, each one entry of the queue.
    Task<void> queuedUninstall();
    Task<void> queuedUninstallAndWipe(Completion<> after = Completion<>::done());
    Task<void> queuedWipe();

    // One sample of the sampler, and what the engine does with it.
    Task<void> sampleOnce(Attempt attempt);
    Task<bool> serviceLossHook(Attempt attempt);
    Task<void> teardownQuiet();
    bool movedOnlyByTeardown(const Attempt& attempt) const;

    void set(VpnStatus status);
    void fail(const VpnFailure& failure);

    // Every tool run goes through the deadline.
    std::shared_ptr<ProcessRunner> m_runner;
    const PlatformPaths& m_paths;
    Clock& m_clock;
    NameResolver& m_resolver;
    const NetworkInfo& m_networkInfo;
    TcpProbe& m_tcpProbe;
    TunnelService m_service;
    ConfigFolder m_folder;
    WireGuardKeys m_keys;

    BroadcastStream<VpnStatus> m_status{Delivery::posted};
    BroadcastStream<VpnStats> m_stats{Delivery::posted};
    BroadcastStream<VpnFailure> m_failures{Delivery::posted};

    // Shared with the queued steps, which may outlive the engine.
    std::shared_ptr<SerialQueue> m_serviceQueue = std::make_shared<SerialQueue>();
    bool m_disposed = false;
    // When the leftover removal may start its tools; dispose opens it.
    Completion<> m_leftoverStart;
    HandshakeSampler m_sampler;
    std::optional<TunnelDiagnostic> m_diagnostic;
    ServiceLossHook m_onServiceLoss;
    std::optional<QString> m_endpointOverride;
    // The generation counter; also tells coroutines whether the engine is
    // still there. Declared last so it turns stale first.
    Liveness m_generation;
};

} // namespace zm::vpn
