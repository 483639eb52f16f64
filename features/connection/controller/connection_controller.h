#pragma once

#include "core/async/clock.h"
#include "core/async/guard.h"
#include "core/state/provider_container.h"
#include "features/connection/controller/connection_neighbours.h"
#include "features/connection/controller/connection_watchdog.h"
#include "features/connection/controller/lease_keeper.h"
#include "features/connection/controller/traffic_hold.h"
#include "features/nodes/data/node_item.h"
#include "platform/vpn/contract/vpn_engine.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zm::connection {

class ConnectionApi;

// Turns the user's tap on the ring button into a running tunnel and keeps
// the published state honest afterwards: it drives the engine and hands a
// live tunnel to its watchdog, which recovers it through the connect road
// here. The object survives resets of its provider: a reset disposes the
// current build at once, and the next use builds it again, starting
// disconnected.
class ConnectionController final : public Notifier<vpn::VpnStatus> {
public:
    static constexpr Millis kHandshakeWait = std::chrono::seconds(32);
    static constexpr Millis kHandshakePoll = Millis(50);
    static constexpr Millis kTunnelCheck = ConnectionWatchdog::kTunnelCheck;
    static constexpr Millis kNetworkCheck = ConnectionWatchdog::kNetworkCheck;
    static constexpr Millis kRecoveryCatalogueWait = ConnectionWatchdog::kCatalogueWait;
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
    bool connectRunning() const;
    // The one setter of the published status.
    void setStatus(vpn::VpnStatus status);

    // Checks of a running attempt.
    bool current(const Attempt& attempt) const;
    bool validAttempt(const Attempt& attempt) const;
    // End the attempt silently unless current; raise "连接选择或账户已变化"
    // unless valid.
    void ensureCurrent(const Attempt& attempt) const;
    void ensureValid(const Attempt& attempt) const;
    Liveness::Guard raiseAttempt();
    void wakeSuperseded();

    // Build and its listeners.
    void onStatus(vpn::VpnStatus status);
    void onFailure(const vpn::VpnFailure& failure);
    void onSelection(const std::optional<QString>& previous, const std::optional<QString>& next);
    void disposeBuild();

    // The user's disconnect.
    Task<void> userRelease();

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
    void endHandshake(const Attempt& attempt);

    Liveness m_life; // its attempt number is the attempt counter
    Phase m_phase = Phase::idle;
    // The attempt whose handshake watch runs, while handshaking.
    std::uint64_t m_handshakeAttempt = 0;
    ConnectionNeighbours m_neighbours;
    LeaseKeeper m_leases;
    TrafficHold m_hold;
    ConnectionWatchdog m_watchdog;

    Liveness m_builds; // its attempt is the current build: listeners of a disposed one stop
    vpn::Subscription m_statusSubscription;
    vpn::Subscription m_failureSubscription;
    vpn::VpnStatus m_status = vpn::VpnStatus::disconnected;
    // Waits of superseded work, ended when an attempt is raised.
    std::vector<std::function<void()>> m_wakeUps;
};

} // namespace zm::connection
