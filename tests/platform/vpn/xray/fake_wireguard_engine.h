#pragma once

#include "core/async/completion.h"
#include "platform/vpn/wireguard/wireguard_engine.h"

#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace zm::vpn::test {

// The WireGuard engine as the Xray engine sees it: each failure once, then
// one `error`; its disconnect reports a failed uninstall on its streams only.
// The test plays its situations and reads what the Xray engine did to it.
class FakeWireGuardEngine final : public WireGuardEngine {
public:
    explicit FakeWireGuardEngine(Delivery delivery = Delivery::synchronous);

    Stream<VpnStatus> status() const override { return m_status.stream(); }
    Stream<VpnStats> stats() const override { return m_stats.stream(); }
    Stream<VpnFailure> failures() const override { return m_failures.stream(); }
    std::optional<TunnelDiagnostic> tunnelDiagnostic() const override { return diagnostic; }
    bool reportsHandshake() const override { return !disposed; }
    bool canRecover() const override { return false; }
    bool supportsLatencyProbe() const override { return !disposed; }
    Task<bool> prepare() override;
    Task<QString> publicKey(QString identity) override;
    // Emits `connecting`; then throws `connectError` when set.
    Task<void> connect(ConnectProfilePtr profile) override;
    // `disconnecting`, then `disconnected`; with `failUninstall` the failure
    // DISCONNECT_FAILED and `error` instead; `disconnectError` is thrown.
    Task<void> disconnect() override;
    Task<void> applyPolicy(bool) override { co_return; }
    Task<bool> holdTraffic() override { co_return false; }
    Task<void> releaseTraffic() override { co_return; }
    Task<std::optional<qint64>> probe(QString host, int port) override;
    Task<std::optional<qint64>> probeTunnel() override { co_return std::nullopt; }
    Task<qint64> networkEpoch() override { co_return qint64{0}; }
    void dispose() override;

    void setEndpointOverride(std::optional<QString> endpoint) override { m_override = std::move(endpoint); }
    void setOnServiceLoss(ServiceLossHook hook) override { m_hook = std::move(hook); }
    Task<std::optional<qint64>> handshakeAgeSeconds() override;
    void clearTunnelDiagnostic() override { diagnostic.reset(); }

    // Played situations.
    void emitStatus(VpnStatus status);
    void emitFailure(const VpnFailure& failure);
    void emitStats(const VpnStats& stats);
    // The service stops before the handshake: the hook runs first, then the
    // failure TUNNEL_SERVICE_STOPPED and `error`.
    Task<void> loseService();
    bool hasServiceLossHook() const { return static_cast<bool>(m_hook); }

    // Scripted.
    std::exception_ptr connectError;
    std::exception_ptr disconnectError;
    // When set, disconnect waits there after `disconnecting`, as the real
    // engine waits for its tools.
    std::optional<Completion<void>> disconnectGate;
    bool failUninstall = false;
    std::optional<qint64> handshakeAge;
    std::optional<TunnelDiagnostic> diagnostic;

    // Recorded.
    QStringList connected;                   // server ids
    QList<std::optional<QString>> overrides; // the endpoint each connect took
    QStringList probes;                      // "host:port"
    int disconnects = 0;
    bool disposed = false;

private:
    BroadcastStream<VpnStatus> m_status;
    BroadcastStream<VpnStats> m_stats;
    BroadcastStream<VpnFailure> m_failures;
    std::optional<QString> m_override;
    ServiceLossHook m_hook;
};

} // namespace zm::vpn::test
