#pragma once

#include "core/async/clock.h"
#include "core/async/guard.h"
#include "platform/vpn/contract/vpn_engine.h"
#include "platform/vpn/host_pins/tunnel_host_pinner.h"
#include "platform/vpn/os/adapter_stats.h"
#include "platform/vpn/os/child_launcher.h"
#include "platform/vpn/os/network_epoch.h"
#include "platform/vpn/os/network_info.h"
#include "platform/vpn/os/platform_paths.h"
#include "platform/vpn/os/process_job.h"
#include "platform/vpn/os/traffic_guard.h"
#include "platform/vpn/os/tunnel_check.h"
#include "platform/vpn/profiles/wireguard_profile.h"
#include "platform/vpn/wireguard/wireguard_engine.h"
#include "platform/vpn/xray/egress_tunnel_monitor.h"
#include "platform/vpn/xray/recovery_guard.h"

#include <QDateTime>
#include <QProcessEnvironment>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zm::vpn {

// Where the Xray engine touches the operating system.
struct XrayEngineSeams {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<ChildLauncher> launcher;
    // The client's own environment; xray.exe gets only its allow-listed part.
    QProcessEnvironment environment;
    std::shared_ptr<ProcessJob> job;
    std::shared_ptr<TunnelCheck> tunnelCheck;
    // The adapter's counters, or none; never throws.
    std::function<Task<std::optional<AdapterStats>>(QString adapter)> adapterStats;
    std::function<Task<bool>()> isAdministrator;
    std::shared_ptr<TrafficGuard> guard;
    std::shared_ptr<NetworkInfo> networkInfo;
    // The program folder (xray.exe and wintun.dll) and the WireGuard tools
    // folder: the same paths the wrapped engine runs its tools from.
    std::shared_ptr<const PlatformPaths> paths;
    // The running program: with xray.exe and wireguard.exe, what the traffic
    // guard lets through.
    QString programPath;
};

// The engine the client uses: no tunnel, a WireGuard tunnel run by the
// wrapped engine, or an egress tunnel run by an xray.exe child whose
// configuration holds a TUN inbound. It confirms egress tunnels with an HTTPS
// check through the adapter, re-checks them every 20th one-second sample,
// owns the traffic guard and pins server addresses while the guard holds.
//
// Every connect, disconnect and hold of traffic begins a new attempt; a
// step of an older one, a name lookup for pins included, ends without any
// event. Once disposed, the engine is inert.
class WindowsXrayEngine final : public VpnEngine {
public:
    WindowsXrayEngine(std::shared_ptr<TunnelHostMemory> hostMemory,
                      std::shared_ptr<WireGuardEngine> wireGuard, XrayEngineSeams seams);
    ~WindowsXrayEngine() override;
    WindowsXrayEngine(const WindowsXrayEngine&) = delete;
    WindowsXrayEngine& operator=(const WindowsXrayEngine&) = delete;

    Stream<VpnStatus> status() const override { return m_status.stream(); }
    Stream<VpnStats> stats() const override { return m_stats.stream(); }
    Stream<VpnFailure> failures() const override { return m_failures.stream(); }
    std::optional<TunnelDiagnostic> tunnelDiagnostic() const override;
    bool reportsHandshake() const override { return !m_disposed; }
    bool canRecover() const override { return !m_disposed; }
    bool supportsLatencyProbe() const override { return !m_disposed; }

    Task<bool> prepare() override;
    Task<QString> publicKey(QString identity) override;
    Task<void> connect(ConnectProfilePtr profile) override;
    // Throws DISCONNECT_FAILED when the wrapped engine could not confirm its
    // teardown (the guard is released first).
    Task<void> disconnect() override;
    Task<void> applyPolicy(bool leakProtect) override;
    Task<bool> holdTraffic() override;
    Task<void> releaseTraffic() override;
    bool holdsTraffic() const override { return m_recovery.engaged(); }
    Task<std::optional<qint64>> probe(QString host, int port) override;
    Task<std::optional<qint64>> probeTunnel() override;
    Task<qint64> networkEpoch() override;
    void noteLineHosts(LineHosts lineHosts) override;
    void dispose() override;

private:
    enum class TunnelMode { idle, xray, wireGuard };
    using Process = std::shared_ptr<ChildProcess>;
    using Attempt = Liveness::Guard;

    Task<void> connectWireGuard(ConnectProfilePtr profile, const WireGuardProfile& wireGuard);

    // True while `attempt` is the running egress tunnel with `process`.
    bool isCurrent(const Attempt& attempt, const Process& process) const;
    bool isStarting(const Attempt& attempt) const;
    void watchExit(Attempt attempt, Process process);
    Task<void> onProcessExit(Attempt attempt, Process process);
    Task<void> sample(Attempt attempt, Process process);
    Task<void> sampleOnce(Attempt attempt, Process process);
    Task<void> failHandshake(Attempt attempt, Process process);
    void stopXray();

    // What holding traffic does to the tunnel of the current mode once the
    // guard is engaged; the egress part runs at once.
    Task<void> tearDownForHold();
    // Tears the WireGuard tunnel down quietly, ignoring the wrapped engine's errors.
    Task<void> leaveWireGuard();
    Task<void> onServiceLoss();

    void set(VpnStatus status);
    void emitFailure(const VpnFailure& failure);

    TunnelHostPinner m_pinner;
    std::shared_ptr<WireGuardEngine> m_wireGuard;
    XrayEngineSeams m_seams;
    RecoveryGuard m_recovery;

    BroadcastStream<VpnStatus> m_status{Delivery::synchronous};
    BroadcastStream<VpnStats> m_stats{Delivery::synchronous};
    BroadcastStream<VpnFailure> m_failures{Delivery::synchronous};
    Subscription m_wrappedStatus;
    Subscription m_wrappedStats;
    Subscription m_wrappedFailures;
    // One flag per disconnect in flight: set when the wrapped engine reports
    // that its teardown failed.
    std::vector<std::shared_ptr<bool>> m_disconnectWatches;

    bool m_disposed = false;
    bool m_stopping = false; // the current xray.exe was stopped, or its end handled
    TunnelMode m_mode = TunnelMode::idle;
    Process m_process;
    std::optional<TunnelDiagnostic> m_diagnostic;

    EgressTunnelMonitor m_monitor;
    NetworkEpoch m_epoch;
    Liveness m_liveness;
};

} // namespace zm::vpn
