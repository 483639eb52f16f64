#pragma once

#include "core/async/clock.h"
#include "core/async/completion.h"
#include "core/async/guard.h"
#include "core/state/provider_container.h"
#include "core/storage/session.h"
#include "features/connection/controller/connection_watchdog.h"
#include "features/connection/controller/lease_keeper.h"
#include "features/connection/controller/line_filters.h"
#include "features/nodes/data/node_item.h"
#include "platform/vpn/contract/vpn_engine.h"

#include <QSet>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zm::connection {

class ConnectionApi;

// Turns the user's tap on the ring button into a running tunnel and keeps
// the published state honest afterwards: it drives the engine, watches a
// live tunnel and recovers it. The object survives resets of its provider:
// a reset disposes the current build at once, and the next use builds it
// again, starting disconnected.
class ConnectionController final : public Notifier<vpn::VpnStatus> {
public:
    static constexpr Millis kHandshakeWait = std::chrono::seconds(32);
    static constexpr Millis kHandshakePoll = Millis(50);
    static constexpr Millis kTunnelCheck = ConnectionWatchdog::kTunnelCheck;
    static constexpr Millis kNetworkCheck = ConnectionWatchdog::kNetworkCheck;
    static constexpr Millis kRecoveryCatalogueWait = std::chrono::seconds(20);
    static constexpr Millis kLeaseReleaseWait = LeaseKeeper::kReleaseWait;

    ConnectionController();
    ~ConnectionController() override;

    vpn::VpnStatus build(Ref& ref) override;

    // The ring button: disconnects a connected, connecting or reconnecting
    // tunnel, otherwise connects. Returns when that has finished.
    Task<void> toggle();
    // The user's disconnect.
    Task<void> disconnect();

private:
    struct Attempt;
    using AttemptPtr = std::shared_ptr<Attempt>;
    struct OpenedLine;

    // What this build's tunnel is doing. Changed only by setPhase, which logs
    // each change.
    enum class Phase {
        idle,        // no tunnel of ours is up or being opened
        handshaking, // a connect's handshake watch runs; only its attempt ends it
        live,        // a tunnel is up or committed: the engine's events carry the state
        disposed,    // the build is gone; nothing is published until the next one
    };
    void setPhase(Phase phase, std::uint64_t attempt = 0);
    bool disposed() const { return m_phase == Phase::disposed; }
    bool tunnelLive() const { return m_phase == Phase::live; }
    // A tunnel is up or being opened: a reset disconnects the engine.
    bool tunnelActive() const { return m_phase == Phase::live || m_phase == Phase::handshaking; }
    // A live tunnel stops carrying the state; a handshake watch still running
    // is its attempt's to end.
    void leaveLive();
    // Published-status checks.
    bool connectRunning() const;
    bool watchedStatus() const;

    // Checks of a running attempt.
    bool current(const Attempt& attempt) const;
    bool validAttempt(const Attempt& attempt) const;
    // End the attempt silently unless current; raise "连接选择或账户已变化"
    // unless valid.
    void ensureCurrent(const Attempt& attempt) const;
    void ensureValid(const Attempt& attempt) const;
    Liveness::Guard raiseAttempt();
    // A user's connect, disconnect or change of the selection: a recovery
    // under way no longer counts as running.
    void beginUserEpoch();
    bool recoveryRunning() const { return m_recovery && !m_recovery->stale(); }
    void dropRecovery() { m_recoveryRuns.invalidateAttempts(); }
    void wakeSuperseded();

    // Build and its listeners.
    void onStatus(vpn::VpnStatus status);
    void onFailure(const vpn::VpnFailure& failure);
    void onSelection(const std::optional<QString>& previous, const std::optional<QString>& next);
    void disposeBuild();

    // The connect road.
    Task<void> drive(bool user);
    Task<void> road(AttemptPtr attempt);
    void failureStep(const Attempt& attempt, std::exception_ptr error);
    Task<bool> prepareEngine(AttemptPtr attempt);
    void prepareRefused(const Attempt& attempt);
    Task<void> connectEgress(AttemptPtr attempt, QString egressId);
    vpn::VpnFailure noLineOrPlan() const;

    // Opening a line.
    Task<void> commitConnect(AttemptPtr attempt, nodes::NodeItem line, vpn::ConnectProfilePtr profile);
    Task<OpenedLine> reopenLine(AttemptPtr attempt, nodes::NodeItem replacement);
    Task<void> connectProbeFallback(AttemptPtr attempt, nodes::NodeList lines);
    Task<void> openFallbackLine(AttemptPtr attempt, nodes::NodeItem candidate, nodes::NodeList catalogue);
    Task<void> finishFallbackConnect(AttemptPtr attempt, vpn::ConnectProfilePtr profile);
    Task<vpn::ConnectProfilePtr> profileFor(AttemptPtr attempt, QString lineId);
    Task<vpn::ConnectProfilePtr> leasedLineProfile(AttemptPtr attempt, QString lineId);
    Task<vpn::ConnectProfilePtr> ownNodeProfile(AttemptPtr attempt, QString nodeId);
    void markConnected();
    void endHoldOnceUp();
    void endHandshake(const Attempt& attempt);
    void remember(const QString& lineId);
    Task<void> tearDownTunnel();

    // Watchdog and recovery.
    void arm();
    void disarm();
    bool watching() const;
    Task<void> checkTunnel();
    Task<void> checkNetwork();
    Task<void> recover(bool networkChanged);
    Task<bool> recoverySteps(Liveness::Guard guard, bool networkChanged);
    Task<void> holdIfProtecting();
    using HoldStep = std::function<Task<void>()>;
    Task<void> countedHold(Liveness::Guard askedBy, HoldStep step);
    Task<void> holdForAttempt(Liveness::Guard askedBy);
    Task<void> releaseForAttempt(Liveness::Guard askedBy);
    Task<void> holdsSettled();
    Task<void> userRelease();
    void releaseLeaseDetached();
    void rememberLines(const nodes::NodeList& lines);
    // Waits that a raised attempt cuts short.
    Task<void> waitUnlessSuperseded(Millis delay);
    Task<nodes::NodeList> recoveryCatalogue();

    // Neighbours.
    std::shared_ptr<vpn::VpnEngine> engine() const { return m_engine; }
    std::shared_ptr<ConnectionApi> api();
    Clock& clock() const { return *m_clock; }
    std::optional<Session> currentSession() const { return m_session; }
    Task<std::optional<Session>> awaitSession();
    bool leakProtectNow() const;
    std::optional<QString> selectedId() const;
    void selectOurselves(const QString& lineId);
    Task<nodes::NodeList> fetchCatalogue();
    std::optional<vpn::VpnFailure> lastFailure() const;
    void setFailure(std::optional<vpn::VpnFailure> failure);
    void setNotice(std::optional<QString> notice);
    std::optional<QString> notice() const;
    bool trafficHeld() const;
    void setTrafficHeld(bool held);
    void setStatus(vpn::VpnStatus status);
    vpn::VpnStatus status() const { return m_status; }

    Liveness m_life; // its attempt number is the attempt counter
    Phase m_phase = Phase::idle;
    // The attempt whose handshake watch runs, while handshaking.
    std::uint64_t m_handshakeAttempt = 0;
    LeaseKeeper m_leases;
    ConnectionWatchdog m_watchdog;
    // Set by the user's disconnect, a revoked tunnel or a reset, cleared by
    // the next connect: no arming, recovery or hold until then. It outlasts
    // the phase it began in (a handshake may still be settling).
    bool m_recoverySuppressed = false;
    // While the controller writes the selection itself, which is no user's
    // change of it.
    bool m_selfSelecting = false;
    // The recovery counted as running, by the guard of its run. A user
    // action or a reset drops it at once, whatever that recovery is still
    // waiting for. A recovery spans the tunnel's phases (it holds, waits and
    // reconnects through the ordinary road), so it is not one of them.
    Liveness m_recoveryRuns;
    std::optional<Liveness::Guard> m_recovery;
    // Its attempt is the user epoch: a user's connect, disconnect or change
    // of the selection begins a new one.
    Liveness m_userEpochs;
    // A recovery asked for while one ran, with the user epoch it was asked
    // under.
    std::optional<Liveness::Guard> m_recoverPending;
    int m_recoveryAttempt = 0;
    // Holds asked for and not yet answered; an attempt starts only once they
    // are, since a hold tears down whatever tunnel is up when it lands.
    int m_holdsInFlight = 0;
    Completion<void> m_holdsSettled;
    QSet<QString> m_excludedLineIds;
    nodes::NodeList m_knownLines;

    // This build's view of its neighbours.
    std::optional<Ref> m_ref;
    Liveness m_builds; // its attempt is the current build: listeners of a disposed one stop
    std::shared_ptr<vpn::VpnEngine> m_engine;
    std::shared_ptr<ConnectionApi> m_api;
    std::shared_ptr<Clock> m_clock;
    std::optional<Session> m_session;
    int m_selectionEpoch = 0;
    vpn::Subscription m_statusSubscription;
    vpn::Subscription m_failureSubscription;
    vpn::VpnStatus m_status = vpn::VpnStatus::disconnected;
    std::vector<std::function<void()>> m_wakeUps;
};

} // namespace zm::connection
