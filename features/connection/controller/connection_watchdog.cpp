/*
 * Watches a connected tunnel with two periodic checks and brings it back when it fails.
 * connected() arms the timers; a check or tunnelFailed() leads to recover(), which lets one
 * recovery run at a time and queues a request that arrives meanwhile. recoverySteps() blocks or
 * drops the traffic, asks decideRecovery what to do, and then releases, holds or reconnects
 * through the neighbours. State can change during every await, so the code tests its guards again
 * before going on.
 */
#include "features/connection/controller/connection_watchdog.h"

#include "core/async/completion.h"
#include "core/async/detached.h"
#include "features/connection/controller/connect_failures.h"
#include "features/connection/controller/line_filters.h"
#include "features/connection/controller/traffic_hold.h"
#include "features/connection/data/session_guard.h"

#include <exception>
#include <utility>

namespace zm::connection {

using nodes::NodeItem;
using nodes::NodeList;
using vpn::VpnFailure;
using vpn::VpnStatus;

namespace {

// Ends the wait for a catalogue once a newer attempt supersedes the recovery.
class RecoverySuperseded {};

} // namespace

ConnectionWatchdog::ConnectionWatchdog(Neighbours neighbours, TrafficHold& hold)
    : m_neighbours(std::move(neighbours))
    , m_hold(hold) {}

// ---- the checks ----

void ConnectionWatchdog::arm() {
    // A second call while armed leaves the running timers as they are instead of starting another
    // pair.
    if (m_armed || m_neighbours.disposed() || !m_neighbours.engine()->canRecover() || m_suppressed)
        return;
    m_armed = true;
    const auto clock = m_neighbours.clock();
    m_tunnelTimer =
        clock->every(kTunnelCheck, [this] { startDetached(checkTunnel(), QStringLiteral("tunnel check")); });
    m_networkTimer = clock->every(kNetworkCheck,
                                  [this] { startDetached(checkNetwork(), QStringLiteral("network check")); });
}

// Stops the checks and forgets their history, but leaves a running recovery and the suppressed
// flag alone. recoverySteps relies on this, as it disarms from inside a recovery.
void ConnectionWatchdog::disarm() {
    m_armed = false;
    m_badTunnelSamples = 0;
    m_lastNetworkEpoch.reset();
    m_tunnelTimer.stop();
    m_networkTimer.stop();
    m_recoveryAttempt = 0;
    m_excludedLineIds.clear();
}

// Unlike disarm, keeps the timers running and the last network epoch.
void ConnectionWatchdog::startOver() {
    m_recoveryAttempt = 0;
    m_badTunnelSamples = 0;
    m_excludedLineIds.clear();
}

void ConnectionWatchdog::connected() {
    if (!m_neighbours.engine()->canRecover() || m_suppressed)
        return;
    // The counters are reset here because arm() returns early when the watchdog is already armed.
    startOver();
    forgetNetwork();
    arm();
}

void ConnectionWatchdog::suppress() {
    // While this is set, arm(), connected() and recover() return without doing anything.
    m_suppressed = true;
    disarm();
}

void ConnectionWatchdog::userActed() {
    // Makes the user-epoch guards held by recover() stale, so neither a failed drive nor a queued
    // request from before the user's action starts another recovery.
    m_userEpochs.invalidateAttempts();
    dropRecovery();
}

// Armed, with a build, nothing that rules recovery out and none running.
bool ConnectionWatchdog::checking() const {
    return m_armed && !m_neighbours.disposed() && !m_suppressed && !recoveryRunning();
}

// What a check looks at: a tunnel that is up or coming back.
bool ConnectionWatchdog::watching() const {
    const VpnStatus status = m_neighbours.status();
    return checking() && (status == VpnStatus::connected || status == VpnStatus::reconnecting);
}

Task<void> ConnectionWatchdog::checkTunnel() {
    if (!watching())
        co_return;
    const auto guard = m_neighbours.attempt();
    const auto engine = m_neighbours.engine();
    const auto sample = co_await engine->probeTunnel();
    // The probe may outlast the tunnel it was meant for, so its sample is dropped if the state has
    // moved on. alive() is tested first, before any member is read.
    if (!guard.alive() || !watching())
        co_return;
    // Bad, good, bad leaves the count at 1 and nothing happens; bad, bad reaches 2 and recovers.
    if (!tunnelSampleBad(sample)) {
        m_badTunnelSamples = 0;
        co_return;
    }
    // The second bad sample in a row recovers; the count starts over.
    if (++m_badTunnelSamples < 2)
        co_return;
    m_badTunnelSamples = 0;
    co_await recover(false);
}

Task<void> ConnectionWatchdog::checkNetwork() {
    if (!watching())
        co_return;
    const auto guard = m_neighbours.attempt();
    const auto engine = m_neighbours.engine();
    const qint64 epoch = co_await engine->networkEpoch();
    if (!guard.alive() || !checking())
        co_return;
    // The first epoch after arming is a mere baseline. With samples 7, 7, 8 the first is stored,
    // the second matches and the third starts a recovery.
    const auto previous = std::exchange(m_lastNetworkEpoch, epoch);
    if (previous && *previous != epoch)
        co_await recover(true);
}

// ---- failures the watchdog decides on ----

void ConnectionWatchdog::tunnelFailed(const VpnFailure& failure) {
    // A terminal code ends the checks, and a revoked VPN also suppresses later arming. Otherwise
    // an armed watchdog recovers, and an unarmed one can just hold the traffic.
    if (isTerminalCode(failure.code())) {
        if (failure.code() == vpn::FailureCode::vpnRevoked)
            m_suppressed = true;
        disarm();
    } else if (m_armed && !m_suppressed) {
        startDetached(recover(false), QStringLiteral("recovery"));
    } else if (!m_suppressed) {
        m_hold.holdIfProtecting();
    }
}

void ConnectionWatchdog::connectFailed(const VpnFailure& failure) {
    // This local hides the method of the same name. An armed or suppressed watchdog takes the
    // endOnceUp branch whatever the code.
    const bool tunnelFailed = failure.code() == vpn::FailureCode::handshakeTimeout ||
                              failure.code() == vpn::FailureCode::tunnelServiceStopped;
    if ((tunnelFailed || m_hold.unannounced()) && !m_armed && !m_suppressed)
        m_hold.holdIfProtecting();
    else
        m_hold.endOnceUp();
}

// ---- recovery ----

Task<void> ConnectionWatchdog::recover(bool networkChanged) {
    if (m_neighbours.disposed() || m_suppressed || !m_armed)
        co_return;
    if (recoveryRunning()) {
        // A request during a running recovery is remembered, not run. One slot is enough: a later
        // request overwrites the earlier, and the guard lets the end of the run see whether the
        // user has acted since.
        m_recoverPending = m_userEpochs.guard();
        co_return;
    }
    if (!m_neighbours.engine()->canRecover())
        co_return;
    // The run is marked before the first await, so a second call cannot slip past the check above.
    // Three guards follow different things: run this recovery, guard the controller's attempt,
    // userEpoch the user's actions.
    const auto run = m_recoveryRuns.beginAttempt();
    m_recovery = run;
    m_neighbours.leaveLive();
    const auto guard = m_neighbours.attempt();
    const auto userEpoch = m_userEpochs.guard();

    bool driveFailed = false;
    // An exception is kept until the bookkeeping below is done, so a run that throws still frees
    // its slot and can start a queued request before the error goes on to the caller.
    std::exception_ptr escaped;
    try {
        driveFailed = co_await recoverySteps(guard, networkChanged);
    } catch (...) {
        escaped = std::current_exception();
    }
    // From here on just locals may be touched, since the owner is gone.
    if (!guard.alive()) {
        if (escaped)
            std::rethrow_exception(escaped);
        co_return;
    }

    // Superseded meanwhile: what happens next belongs to the newer state.
    if (run.stale()) {
        if (escaped)
            std::rethrow_exception(escaped);
        co_return;
    }
    // Has to precede the re-run below, which would otherwise find a recovery running and merely
    // queue itself.
    dropRecovery();
    const auto failure = m_neighbours.disposed() ? std::nullopt : m_neighbours.failure();
    // Disarming also makes watchdogOn false, so a queued request is discarded along with the
    // failed drive.
    if (failure && isTerminalCode(failure->code())) {
        disarm();
        m_neighbours.releaseLease();
        driveFailed = false;
    }
    const bool watchdogOn = m_armed && !m_suppressed && !m_neighbours.disposed();
    // A failed drive re-runs only in the user epoch it started in; a request
    // that arrived meanwhile re-runs when it was made in the current one.
    const bool rerunForFailure = driveFailed && !userEpoch.stale();
    const bool rerunForRequest = m_recoverPending && !m_recoverPending->stale();
    // The request is used up whether or not it leads to a re-run. The re-run passes false, so the
    // attempt count continues instead of returning to 1.
    m_recoverPending.reset();
    if (watchdogOn && (rerunForFailure || rerunForRequest))
        startDetached(recover(false), QStringLiteral("recovery"));
    if (escaped)
        std::rethrow_exception(escaped);
}

// Returns true when the reconnect was tried and ended in the error status, which asks recover()
// for another round; the other normal endings return false.
Task<bool> ConnectionWatchdog::recoverySteps(Liveness::Guard guard, bool networkChanged) {
    const auto superseded = [this, &guard] {
        return m_neighbours.disposed() || m_suppressed || guard.stale();
    };
    const auto engine = m_neighbours.engine();
    const ConnectionPreferences preferences = m_neighbours.preferences();

    // The engine holds only under the policy it was last given, which may
    // predate the preference.
    co_await engine->applyPolicy(preferences.leakProtect());
    if (!guard.alive() || superseded())
        co_return false;
    bool held = false;
    if (preferences.leakProtect()) {
        // Counted among the holds a new attempt waits for; superseded
        // meanwhile, it is not for the newer state to keep.
        auto result = std::make_shared<bool>(false);
        const TrafficHold::Step step = [engine, guard, superseded, result]() -> Task<void> {
            *result = co_await engine->holdTraffic();
            if (*result && guard.alive() && superseded())
                co_await engine->releaseTraffic();
        };
        co_await m_hold.counted(guard, step);
        held = *result;
    } else {
        // Without leak protection the old tunnel is simply taken down, and a failing disconnect
        // does not stop the recovery.
        try {
            co_await engine->disconnect();
        } catch (...) {
        }
    }
    if (!guard.alive() || superseded())
        co_return false;
    // Publishes what the engine answered, not the preference: with protection wanted but the hold
    // refused, this is false.
    m_neighbours.setTrafficHeld(held);

    // A remembered catalogue spares a fetch while the tunnel is down. If there is none and the
    // fetch fails or times out, the decision is made with an empty list.
    NodeList lines = m_neighbours.knownLines();
    if (lines.empty()) {
        try {
            lines = co_await recoveryCatalogue();
        } catch (...) {
            lines.clear();
        }
        if (!guard.alive())
            co_return false;
        if (!lines.empty())
            m_neighbours.rememberLines(lines);
    }
    if (superseded())
        co_return false;

    // currentLine stays empty when nothing is selected or the selected line is missing from the
    // catalogue.
    const auto selected = m_neighbours.selectedId();
    std::optional<NodeItem> currentLine;
    if (selected)
        for (const auto& line : lines)
            if (line.id == *selected)
                currentLine = line;
    // After three attempts a further failure makes this 4, while a network change sets it to 1.
    m_recoveryAttempt = networkChanged ? 1 : m_recoveryAttempt + 1;
    const RecoveryDecision decision =
        decideRecovery(preferences.autoRecover(), m_excludedLineIds, currentLine, m_recoveryAttempt,
                       preferences.leakProtect(), recoveryReplacements(lines), networkChanged);
    // A refused hold cannot promise that traffic is blocked.
    const bool refusedHold = decision.action == RecoveryAction::hold && !held && decision.protectionWanted;
    m_neighbours.setNotice(refusedHold ? controller_notice::protectionOff()
                                       : protectionNotice(decision.notice, held, decision.protectionWanted));

    if (decision.action == RecoveryAction::release) {
        disarm();
        m_neighbours.setTrafficHeld(false);
        try {
            // The engine is disconnected after a successful release; if the release throws, the
            // disconnect is skipped and the steps below still run.
            co_await engine->releaseTraffic();
            try {
                co_await engine->disconnect();
            } catch (...) {
            }
        } catch (...) {
        }
        if (!guard.alive())
            co_return false;
        m_neighbours.releaseLease();
        if (!m_neighbours.disposed() && !guard.stale())
            m_neighbours.setStatus(VpnStatus::disconnected);
        co_return false;
    }
    m_neighbours.setStatus(VpnStatus::reconnecting);
    if (decision.action == RecoveryAction::hold) {
        // The status stays at reconnecting with the checks stopped, and this run makes no
        // reconnect.
        disarm();
        co_return false;
    }

    if (decision.delay > Millis(0)) {
        const auto delay = std::chrono::duration_cast<Millis>(decision.delay);
        co_await waitUnlessSuperseded(delay);
        if (!guard.alive() || superseded())
            co_return false;
    }
    // Only a switch moves the selection; a retry without a line keeps the
    // user's automatic choice as it is.
    if (decision.action == RecoveryAction::switchLine && decision.lineId &&
        decision.lineId != m_neighbours.selectedId()) {
        // Moving from line A to line B excludes A from later decisions and sets the count to 0, so
        // a failure on B is counted as attempt 1 in the next round.
        if (const auto before = m_neighbours.selectedId())
            m_excludedLineIds.insert(*before);
        m_neighbours.select(*decision.lineId);
        m_recoveryAttempt = 0;
    }
    co_await m_neighbours.reconnect();
    if (!guard.alive())
        co_return false;
    co_return m_neighbours.status() == VpnStatus::error;
}

// Waits that a raised attempt cuts short.
Task<void> ConnectionWatchdog::waitUnlessSuperseded(Millis delay) {
    // The timer and the wake-up share one completion, and whichever fires first ends the wait. The
    // caller is not told which it was, so it has to test for supersession afterwards.
    Completion<void> done;
    auto timer = m_neighbours.clock()->after(delay, [done]() mutable { done.setValue(); });
    m_neighbours.wakeWhenSuperseded([done]() mutable { done.setValue(); });
    co_await done.wait();
}

Task<NodeList> ConnectionWatchdog::recoveryCatalogue() {
    // Three outcomes race for this completion: the deadline, a newer attempt and the catalogue
    // itself. The first two arrive as exceptions, which the caller turns into an empty list.
    // Losing the race does not cancel the fetch, which goes on detached.
    Completion<NodeList> done;
    auto timer = m_neighbours.clock()->after(
        kCatalogueWait, [done]() mutable { done.setError(std::make_exception_ptr(DeadlineExceeded())); });
    m_neighbours.wakeWhenSuperseded(
        [done]() mutable { done.setError(std::make_exception_ptr(RecoverySuperseded())); });
    Task<NodeList> settled = m_neighbours.catalogue();
    // The lambda takes its values as parameters because a coroutine frame copies those, whereas
    // captures would die with the temporary lambda at the first suspension.
    startDetached(
        [](Task<NodeList> fetch, Completion<NodeList> out) -> Task<void> {
            out.setValue(co_await std::move(fetch));
        }(std::move(settled), done),
        [done](std::exception_ptr error) mutable { done.setError(error); });
    co_return co_await done.wait();
}

} // namespace zm::connection
