#pragma once

#include "core/async/clock.h"
#include "core/async/guard.h"
#include "core/async/task.h"
#include "features/connection/prefs/connection_preferences.h"
#include "features/nodes/data/node_item.h"
#include "platform/vpn/contract/vpn_engine.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zm::connection {

class TrafficHold;

// Watches a live tunnel and recovers it. While armed, a tunnel check every
// 20 s and a look at the network every 4 s; two bad tunnel samples in a row
// or a changed network start a recovery, which holds traffic or lets it
// through, then retries the line with a backoff, switches to another line of
// the same area, or gives up. The controller keeps the tunnel's state and
// the connect road: a recovery reconnects through it.
class ConnectionWatchdog {
public:
    static constexpr Millis kTunnelCheck = std::chrono::seconds(20);
    static constexpr Millis kNetworkCheck = std::chrono::seconds(4);
    static constexpr Millis kCatalogueWait = std::chrono::seconds(20);

    // Read or called at the moment of each use.
    struct Neighbours {
        std::function<std::shared_ptr<vpn::VpnEngine>()> engine;
        std::function<std::shared_ptr<Clock>()> clock;
        // The build is gone: nothing is checked, recovered or published.
        std::function<bool()> disposed;
        // The current connect attempt: a newer one supersedes what a check
        // or a recovery took.
        std::function<Liveness::Guard()> attempt;
        std::function<vpn::VpnStatus()> status;
        std::function<void(vpn::VpnStatus)> setStatus;
        std::function<std::optional<vpn::VpnFailure>()> failure;
        std::function<void(std::optional<QString>)> setNotice;
        std::function<void(bool)> setTrafficHeld;
        std::function<ConnectionPreferences()> preferences;
        std::function<std::optional<QString>()> selectedId;
        std::function<void(const QString&)> select;
        // The catalogue last fetched, and the catalogue as it settles next
        // when none was.
        std::function<nodes::NodeList()> knownLines;
        std::function<void(const nodes::NodeList&)> rememberLines;
        std::function<Task<nodes::NodeList>()> catalogue;
        // A live tunnel stops carrying the state.
        std::function<void()> leaveLive;
        // A connect through the connect road, not the user's.
        std::function<Task<void>()> reconnect;
        // Returns the leased line without waiting for the service.
        std::function<void()> releaseLease;
        // Calls `wake` once a newer attempt supersedes the waiting work.
        std::function<void(std::function<void()>)> wakeWhenSuperseded;
    };

    ConnectionWatchdog(Neighbours neighbours, TrafficHold& hold);

    // Starts both checks unless the engine cannot recover or recovery is
    // suppressed.
    void arm();
    // Stops both checks and forgets what they and the last recovery saw.
    void disarm();
    bool armed() const { return m_armed; }

    // A line came up: the recovery's count, the bad samples and the lines
    // that failed start over.
    void startOver();
    void forgetNetwork() { m_lastNetworkEpoch.reset(); }
    // The engine says the tunnel is up: the counts start over and the checks
    // run.
    void connected();

    // The user's disconnect, a revoked tunnel or a reset: no arming, recovery
    // or hold until the next connect allows it again. It outlasts the phase
    // it began in (a handshake may still be settling).
    void suppress();
    void allow() { m_suppressed = false; }
    bool suppressed() const { return m_suppressed; }

    // A user's connect, disconnect or change of the selection: a recovery
    // under way no longer counts as running, nor does one asked for before.
    void userActed();
    // A reset: the recovery under way no longer counts as running.
    void dropRecovery() { m_recoveryRuns.invalidateAttempts(); }
    bool recoveryRunning() const { return m_recovery && !m_recovery->stale(); }

    // The live tunnel failed: a terminal failure ends the watch (a revoked
    // one suppresses recovery), an armed watchdog recovers, otherwise
    // traffic is held when protection is on.
    void tunnelFailed(const vpn::VpnFailure& failure);
    // A connect failed with `failure`. With the watchdog off, a tunnel that
    // failed, or a hold the engine engaged by itself, is held or released
    // now; under an armed watchdog the recovery's next run does it.
    void connectFailed(const vpn::VpnFailure& failure);

    // Lines that failed in this recovery episode: sorted last when a
    // replacement is chosen.
    const QSet<QString>& excludedLines() const { return m_excludedLineIds; }
    void exclude(const QString& lineId) { m_excludedLineIds.insert(lineId); }

private:
    bool watching() const;
    bool checking() const;
    Task<void> checkTunnel();
    Task<void> checkNetwork();
    Task<void> recover(bool networkChanged);
    Task<bool> recoverySteps(Liveness::Guard guard, bool networkChanged);
    Task<void> waitUnlessSuperseded(Millis delay);
    Task<nodes::NodeList> recoveryCatalogue();

    Neighbours m_neighbours;
    TrafficHold& m_hold;
    bool m_armed = false;
    bool m_suppressed = false;
    int m_badTunnelSamples = 0;
    std::optional<qint64> m_lastNetworkEpoch;
    Timer m_tunnelTimer;
    Timer m_networkTimer;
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
    QSet<QString> m_excludedLineIds;
};

} // namespace zm::connection
