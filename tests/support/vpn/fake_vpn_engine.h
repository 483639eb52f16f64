#pragma once

#include "core/async/completion.h"
#include "platform/vpn/contract/vpn_engine.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>

namespace zm::vpn::test {

// A scripted VpnEngine that behaves like the Xray engine the rest of the app
// sees, as far as its streams and results go. Every call is recorded in
// `calls()`; outcomes are scripted per call, and the asynchronous situations
// (handshake time-out, service stop, re-check failure, process end) are
// played by the test when it wants them. A connect that a disconnect, a hold
// of traffic or a newer connect overtakes while it waits at its gate ends
// without any event, as on the real engine.
//
//     FakeVpnEngine engine;
//     engine.scriptConnect(FakeVpnEngine::ConnectOutcome::wireGuardUp);
//     ... the controller connects ...
//     engine.playConnected();
class FakeVpnEngine final : public VpnEngine {
public:
    // Which tunnel the fake holds; decides what disconnect and the played
    // situations emit, as on the real engine.
    enum class Mode { idle, wireGuard, egress };

    enum class PrepareOutcome {
        ready,             // returns true
        componentsMissing, // throws XRAY_MISSING, emits nothing
        noAdministrator,   // emits PERMISSION_DENIED, error; returns false
    };

    enum class ConnectOutcome {
        wireGuardUp,       // connecting; returns; playConnected() confirms later
        wireGuardFails,    // connecting, failure, error, error; returns normally
        egressUp,          // connecting, connected; returns
        egressLaunchFails, // connecting; throws CONNECT_FAILED
        refused,           // throws the scripted error; emits nothing
    };

    struct ConnectScript {
        ConnectOutcome outcome = ConnectOutcome::wireGuardUp;
        // wireGuardFails: the failure emitted (CONNECT_FAILED,
        // TUNNEL_SERVICE_STOPPED, CONFIG_DIR_UNTRUSTED ...).
        std::optional<VpnFailure> failure;
        // refused: what connect throws (a format error, PROFILE_EXPIRED,
        // PROFILE_INVALID ...).
        std::exception_ptr error;
        // The diagnostic the failed attempt leaves.
        std::optional<TunnelDiagnostic> diagnostic;
    };

    // Members whose next call can be held at a gate until the test opens it.
    enum class Call {
        prepare,
        publicKey,
        connect,
        disconnect,
        applyPolicy,
        holdTraffic,
        releaseTraffic,
        probe,
        probeTunnel,
        networkEpoch
    };

    explicit FakeVpnEngine(Delivery delivery = Delivery::synchronous);
    ~FakeVpnEngine() override;

    // VpnEngine
    Stream<VpnStatus> status() const override { return m_status.stream(); }
    Stream<VpnStats> stats() const override { return m_stats.stream(); }
    Stream<VpnFailure> failures() const override { return m_failures.stream(); }
    std::optional<TunnelDiagnostic> tunnelDiagnostic() const override { return m_diagnostic; }
    bool reportsHandshake() const override { return !m_disposed; }
    bool canRecover() const override { return !m_disposed && m_canRecover; }
    bool supportsLatencyProbe() const override { return !m_disposed; }
    Task<bool> prepare() override;
    Task<QString> publicKey(QString identity) override;
    Task<void> connect(ConnectProfilePtr profile) override;
    Task<void> disconnect() override;
    Task<void> applyPolicy(bool leakProtect) override;
    Task<bool> holdTraffic() override;
    Task<void> releaseTraffic() override;
    bool holdsTraffic() const override { return m_trafficHeld; }
    Task<std::optional<qint64>> probe(QString host, int port) override;
    Task<std::optional<qint64>> probeTunnel() override;
    Task<qint64> networkEpoch() override;
    void noteLineHosts(LineHosts lineHosts) override;
    void dispose() override;

    // Scripting. Outcomes stay until changed, except connect scripts, which
    // are used one per connect; without one a WireGuardProfile comes up as
    // wireGuardUp, an EgressProfile as egressUp, and anything else is refused
    // with "只接受已验证的出口配置".
    void setPrepare(PrepareOutcome outcome) { m_prepare = outcome; }
    void scriptConnect(ConnectScript script) { m_connectScripts.push_back(std::move(script)); }
    void scriptConnect(ConnectOutcome outcome) { scriptConnect(ConnectScript{outcome, {}, {}, {}}); }
    void refuseNextConnect(std::exception_ptr error) {
        scriptConnect(ConnectScript{ConnectOutcome::refused, {}, std::move(error), {}});
    }
    void failNextConnect(VpnFailure failure, std::optional<TunnelDiagnostic> diagnostic = {}) {
        scriptConnect(
            ConnectScript{ConnectOutcome::wireGuardFails, std::move(failure), {}, std::move(diagnostic)});
    }
    // Errors thrown by the next disconnect / publicKey (once each).
    void failNextDisconnect(std::exception_ptr error) { m_disconnectError = std::move(error); }
    void failNextPublicKey(std::exception_ptr error) { m_publicKeyError = std::move(error); }
    void setPublicKey(QString key) { m_publicKey = std::move(key); }
    // false plays a guard that cannot be engaged.
    void setGuardWorks(bool works) { m_guardWorks = works; }
    // false plays the WireGuard engine alone.
    void setCanRecover(bool canRecover) { m_canRecover = canRecover; }
    void setProbeAnswer(std::function<std::optional<qint64>(const QString& host, int port)> answer) {
        m_probeAnswer = std::move(answer);
    }
    void setProbeTunnelAnswer(std::optional<qint64> answer) { m_probeTunnelAnswer = answer; }
    void setNetworkEpoch(qint64 epoch) { m_epoch = epoch; }
    void setDiagnostic(std::optional<TunnelDiagnostic> diagnostic) { m_diagnostic = std::move(diagnostic); }

    // The next call of `call` waits until openGate(call); further calls pass.
    void holdGate(Call call);
    void openGate(Call call);
    bool waitingAtGate(Call call) const;

    // Situations that happen after connect has returned. Each does nothing
    // unless the fake holds the matching tunnel.
    // WireGuard: first fresh handshake. Egress: a check succeeds (again).
    void playConnected();
    // WireGuard (30 s without handshake) or egress (25 s without a check):
    // traffic held first when protection is on, then HANDSHAKE_TIMEOUT.
    void playHandshakeTimeout();
    // WireGuard: the tunnel service stops before the handshake.
    void playServiceStopped(const QString& stateWord = QStringLiteral("STOPPED"));
    // Egress: a periodic re-check fails.
    void playRecheckFailed();
    // Egress: xray.exe ends on its own.
    void playProcessEnded();
    void playStats(const VpnStats& stats);

    // Raw emission, for situations the table does not name.
    void emitStatus(VpnStatus status);
    // The failure, then `error`.
    void emitFailure(const VpnFailure& failure);

    // Recorded.
    const QStringList& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    const QList<ConnectProfilePtr>& connectedProfiles() const { return m_profiles; }
    const QList<LineHosts>& notedLineHosts() const { return m_notedLineHosts; }
    Mode mode() const { return m_mode; }
    bool leakProtect() const { return m_leakProtect; }
    bool trafficHeld() const { return m_trafficHeld; }
    bool disposed() const { return m_disposed; }
    int disposeCount() const { return m_disposeCount; }

private:
    Task<void> passGate(Call call);
    void record(const QString& call);
    void failAttempt(const VpnFailure& failure, int errors);
    void holdIfProtecting();

    BroadcastStream<VpnStatus> m_status;
    BroadcastStream<VpnStats> m_stats;
    BroadcastStream<VpnFailure> m_failures;

    PrepareOutcome m_prepare = PrepareOutcome::ready;
    std::deque<ConnectScript> m_connectScripts;
    std::exception_ptr m_disconnectError;
    std::exception_ptr m_publicKeyError;
    QString m_publicKey = QStringLiteral("AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=");
    bool m_guardWorks = true;
    bool m_canRecover = true;
    std::function<std::optional<qint64>(const QString&, int)> m_probeAnswer;
    std::optional<qint64> m_probeTunnelAnswer;
    qint64 m_epoch = 0;
    std::optional<TunnelDiagnostic> m_diagnostic;
    struct Gate {
        Completion<void> done;
        bool taken = false; // a call is waiting at it
    };
    QHash<int, Gate> m_gates;

    QStringList m_calls;
    QList<ConnectProfilePtr> m_profiles;
    QList<LineHosts> m_notedLineHosts;
    // Raised by connect, disconnect and a successful holdTraffic.
    quint64 m_generation = 0;
    Mode m_mode = Mode::idle;
    bool m_confirmed = false;
    bool m_leakProtect = true;
    bool m_trafficHeld = false;
    bool m_disposed = false;
    int m_disposeCount = 0;
};

} // namespace zm::vpn::test

namespace zm::vpn {
// Readable values in test failures.
void PrintTo(VpnStatus status, std::ostream* out);
void PrintTo(FailureCode code, std::ostream* out);
void PrintTo(const VpnFailure& failure, std::ostream* out);
} // namespace zm::vpn
