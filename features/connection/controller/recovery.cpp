// The watchdog, recovery, the user's disconnect and the dispose step.

#include "core/async/completion.h"
#include "core/async/deadline.h"
#include "core/async/detached.h"
#include "features/connection/controller/attempt.h"
#include "features/connection/controller/connect_failures.h"
#include "features/connection/controller/connection_providers.h"
#include "features/connection/controller/line_filters.h"
#include "features/connection/data/connection_api.h"
#include "features/connection/data/session_guard.h"
#include "features/connection/prefs/connection_preferences_controller.h"
#include "features/nodes/data/nodes_providers.h"

namespace zm::connection {

using nodes::NodeItem;
using nodes::NodeList;
using vpn::VpnFailure;
using vpn::VpnStatus;

// ---- watchdog ----

void ConnectionController::arm() {
    if (m_watchdog.armed() || disposed() || !m_engine->canRecover() || m_recoverySuppressed)
        return;
    m_watchdog.arm(
        *m_clock, [this] { startDetached(checkTunnel(), QStringLiteral("tunnel check")); },
        [this] { startDetached(checkNetwork(), QStringLiteral("network check")); });
}

void ConnectionController::disarm() {
    m_watchdog.disarm();
    m_recoveryAttempt = 0;
    m_excludedLineIds.clear();
}

bool ConnectionController::watching() const {
    return m_watchdog.armed() && !disposed() && !m_recoverySuppressed && !recoveryRunning() &&
           watchedStatus();
}

Task<void> ConnectionController::checkTunnel() {
    if (!watching())
        co_return;
    const auto guard = m_life.guard();
    const auto engine = m_engine;
    const auto sample = co_await engine->probeTunnel();
    if (!guard.alive() || !watching())
        co_return;
    if (m_watchdog.tunnelSampleCallsForRecovery(tunnelSampleBad(sample)))
        co_await recover(false);
}

Task<void> ConnectionController::checkNetwork() {
    const auto checking = [this] {
        return m_watchdog.armed() && !disposed() && !m_recoverySuppressed && !recoveryRunning();
    };
    if (!checking() || !watchedStatus())
        co_return;
    const auto guard = m_life.guard();
    const auto engine = m_engine;
    const qint64 epoch = co_await engine->networkEpoch();
    if (!guard.alive() || !checking())
        co_return;
    if (m_watchdog.networkChanged(epoch))
        co_await recover(true);
}

// ---- recovery ----

Task<void> ConnectionController::recover(bool networkChanged) {
    if (disposed() || m_recoverySuppressed || !m_watchdog.armed())
        co_return;
    if (recoveryRunning()) {
        m_recoverPending = m_userEpochs.guard();
        co_return;
    }
    if (!m_engine->canRecover())
        co_return;
    const auto run = m_recoveryRuns.beginAttempt();
    m_recovery = run;
    leaveLive();
    const auto guard = m_life.guard();
    const auto userEpoch = m_userEpochs.guard();

    bool driveFailed = false;
    std::exception_ptr escaped;
    try {
        driveFailed = co_await recoverySteps(guard, networkChanged);
    } catch (...) {
        escaped = std::current_exception();
    }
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
    dropRecovery();
    const auto failure = disposed() ? std::nullopt : lastFailure();
    if (failure && isTerminalCode(failure->code())) {
        disarm();
        releaseLeaseDetached();
        driveFailed = false;
    }
    const bool watchdogOn = m_watchdog.armed() && !m_recoverySuppressed && !disposed();
    // A failed drive re-runs only in the user epoch it started in; a request
    // that arrived meanwhile re-runs when it was made in the current one.
    const bool rerunForFailure = driveFailed && !userEpoch.stale();
    const bool rerunForRequest = m_recoverPending && !m_recoverPending->stale();
    m_recoverPending.reset();
    if (watchdogOn && (rerunForFailure || rerunForRequest))
        startDetached(recover(false), QStringLiteral("recovery"));
    if (escaped)
        std::rethrow_exception(escaped);
}

Task<bool> ConnectionController::recoverySteps(Liveness::Guard guard, bool networkChanged) {
    const auto superseded = [this, &guard] { return disposed() || m_recoverySuppressed || guard.stale(); };
    const auto engine = m_engine;
    const ConnectionPreferences preferences = m_ref->read(effectiveConnectionPreferencesProvider);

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
        const HoldStep step = [engine, guard, superseded, result]() -> Task<void> {
            *result = co_await engine->holdTraffic();
            if (*result && guard.alive() && superseded())
                co_await engine->releaseTraffic();
        };
        co_await countedHold(guard, step);
        held = *result;
    } else {
        try {
            co_await engine->disconnect();
        } catch (...) {
        }
    }
    if (!guard.alive() || superseded())
        co_return false;
    setTrafficHeld(held);

    NodeList lines = m_knownLines;
    if (lines.empty()) {
        try {
            lines = co_await recoveryCatalogue();
        } catch (...) {
            lines.clear();
        }
        if (!guard.alive())
            co_return false;
        if (!lines.empty())
            rememberLines(lines);
    }
    if (superseded())
        co_return false;

    const auto selected = selectedId();
    std::optional<NodeItem> currentLine;
    if (selected)
        for (const auto& line : lines)
            if (line.id == *selected)
                currentLine = line;
    m_recoveryAttempt = networkChanged ? 1 : m_recoveryAttempt + 1;
    const RecoveryDecision decision =
        decideRecovery(preferences.autoRecover(), m_excludedLineIds, currentLine, m_recoveryAttempt,
                       preferences.leakProtect(), recoveryReplacements(lines), networkChanged);
    // A refused hold cannot promise that traffic is blocked.
    const bool refusedHold = decision.action == RecoveryAction::hold && !held && decision.protectionWanted;
    setNotice(refusedHold ? controller_notice::protectionOff()
                          : protectionNotice(decision.notice, held, decision.protectionWanted));

    if (decision.action == RecoveryAction::release) {
        disarm();
        setTrafficHeld(false);
        try {
            co_await engine->releaseTraffic();
            try {
                co_await engine->disconnect();
            } catch (...) {
            }
        } catch (...) {
        }
        if (!guard.alive())
            co_return false;
        releaseLeaseDetached();
        if (!disposed() && !guard.stale())
            setStatus(VpnStatus::disconnected);
        co_return false;
    }
    setStatus(VpnStatus::reconnecting);
    if (decision.action == RecoveryAction::hold) {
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
    if (decision.action == RecoveryAction::switchLine && decision.lineId && decision.lineId != selectedId()) {
        if (const auto before = selectedId())
            m_excludedLineIds.insert(*before);
        selectOurselves(*decision.lineId);
        m_recoveryAttempt = 0;
    }
    co_await drive(false);
    if (!guard.alive())
        co_return false;
    co_return m_status == VpnStatus::error;
}

Task<void> ConnectionController::waitUnlessSuperseded(Millis delay) {
    Completion<void> done;
    auto timer = m_clock->after(delay, [done]() mutable { done.setValue(); });
    m_wakeUps.push_back([done]() mutable { done.setValue(); });
    co_await done.wait();
}

Task<NodeList> ConnectionController::recoveryCatalogue() {
    Completion<NodeList> done;
    auto timer = m_clock->after(kRecoveryCatalogueWait, [done]() mutable {
        done.setError(std::make_exception_ptr(DeadlineExceeded()));
    });
    m_wakeUps.push_back([done]() mutable { done.setError(std::make_exception_ptr(AttemptAborted())); });
    startDetached(
        [](Ref ref, Completion<NodeList> out) -> Task<void> {
            out.setValue(co_await ref.future(nodes::nodesProvider));
        }(*m_ref, done),
        [done](std::exception_ptr error) mutable { done.setError(error); });
    co_return co_await done.wait();
}

// Protection as it is now decides, not as it was at the tap: with it on,
// traffic is held and the flag says so; with it off, a guard the engine
// engaged by itself under the older choice is released at once.
Task<void> ConnectionController::holdIfProtecting() {
    if (!m_engine->canRecover() || m_recoverySuppressed || disposed())
        co_return;
    const bool protect = leakProtectNow();
    if (!protect && !m_engine->holdsTraffic())
        co_return;
    // The hold belongs to the attempt that asks for it, the current one.
    const auto askedBy = m_life.guard();
    const HoldStep step = [this, askedBy, protect] {
        return protect ? holdForAttempt(askedBy) : releaseForAttempt(askedBy);
    };
    co_await countedHold(askedBy, step);
}

// A new attempt waits for holds in flight: a hold tears down whatever tunnel
// is up when it lands.
Task<void> ConnectionController::countedHold(Liveness::Guard askedBy, HoldStep step) {
    ++m_holdsInFlight;
    std::exception_ptr error;
    try {
        co_await step();
    } catch (...) {
        error = std::current_exception();
    }
    if (askedBy.alive() && --m_holdsInFlight == 0) {
        auto settled = std::exchange(m_holdsSettled, Completion<void>());
        settled.setValue();
    }
    if (error)
        std::rethrow_exception(error);
}

Task<void> ConnectionController::releaseForAttempt(Liveness::Guard askedBy) {
    const auto engine = m_engine;
    co_await engine->releaseTraffic();
    if (askedBy.alive() && !askedBy.stale() && !disposed() && !m_recoverySuppressed)
        setTrafficHeld(false);
}

Task<void> ConnectionController::holdForAttempt(Liveness::Guard askedBy) {
    const auto over = [this, &askedBy] { return askedBy.stale() || disposed() || m_recoverySuppressed; };
    const auto engine = m_engine;
    co_await engine->applyPolicy(true);
    if (!askedBy.alive() || over())
        co_return;
    const bool held = co_await engine->holdTraffic();
    if (!askedBy.alive())
        co_return;
    if (!over()) {
        setTrafficHeld(held);
        setNotice(held ? controller_notice::held() : controller_notice::protectionOff());
    } else if (held) {
        // Not for a newer attempt, a disconnect or a reset to keep.
        co_await engine->releaseTraffic();
    }
}

Task<void> ConnectionController::holdsSettled() {
    if (m_holdsInFlight == 0)
        co_return;
    auto settled = m_holdsSettled;
    co_await settled.wait();
}

// ---- the user's disconnect ----

Task<void> ConnectionController::userRelease() {
    if (m_status == VpnStatus::disconnecting)
        co_return;
    const auto guard = raiseAttempt();
    beginUserEpoch();
    m_recoverySuppressed = true;
    disarm();
    leaveLive();
    setStatus(VpnStatus::disconnecting);
    setTrafficHeld(false);
    wakeSuperseded();

    const auto engine = m_engine;
    bool failed = false;
    try {
        co_await engine->releaseTraffic();
        co_await engine->disconnect();
    } catch (...) {
        failed = true;
    }
    if (!guard.alive())
        co_return;
    releaseLeaseDetached();
    if (disposed() || guard.stale())
        co_return;
    if (failed) {
        setStatus(VpnStatus::error);
        setFailure(controller_failure::disconnectFailed());
        co_return;
    }
    setStatus(VpnStatus::disconnected);
    setNotice(std::nullopt);
}

// ---- leased lines ----

void ConnectionController::releaseLeaseDetached() {
    startDetached(m_leases.release(), QStringLiteral("lease release"));
}

void ConnectionController::rememberLines(const NodeList& lines) {
    m_knownLines = lines;
    vpn::LineHosts hosts;
    for (const auto& line : lines)
        if (line.available && line.host)
            hosts.append(vpn::LineHost{line.id, *line.host});
    m_engine->noteLineHosts(std::move(hosts));
}

// ---- dispose ----

void ConnectionController::disposeBuild() {
    const bool tunnelWasActive = tunnelActive();
    setPhase(Phase::disposed);
    dropRecovery();
    raiseAttempt();
    m_recoverySuppressed = true;
    disarm();
    m_statusSubscription.cancel();
    m_failureSubscription.cancel();
    wakeSuperseded();
    // A recorded lease is returned whether or not a tunnel is up.
    if (m_leases.holding())
        releaseLeaseDetached();
    // A reset is a sign-out or a session loss: a hold that outlived it would
    // block the machine with nothing on screen to release it.
    if (m_engine->holdsTraffic())
        startDetached(
            [](std::shared_ptr<vpn::VpnEngine> engine) -> Task<void> {
                co_await engine->releaseTraffic();
            }(m_engine),
            [](std::exception_ptr) {});
    try {
        m_ref->set(trafficHeldProvider, false);
    } catch (...) {
        // The container is going: nothing reads the flag any more.
    }
    if (tunnelWasActive)
        startDetached(
            [](std::shared_ptr<vpn::VpnEngine> engine) -> Task<void> {
                co_await engine->disconnect();
            }(m_engine),
            [](std::exception_ptr) {});
}

} // namespace zm::connection
