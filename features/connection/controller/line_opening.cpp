// Opening a line: the handshake watch, same-area replacement of a line that
// timed out, and the fallback over the first probe-able lines.

#include "core/async/detached.h"
#include "core/errors/errors.h"
#include "features/connection/controller/attempt.h"
#include "features/connection/controller/connect_failures.h"
#include "features/connection/controller/connection_providers.h"
#include "features/connection/controller/line_filters.h"
#include "features/connection/data/connection_api.h"
#include "features/connection/data/session_guard.h"
#include "features/connection/selection/selected_node.h"

#include <algorithm>

namespace zm::connection {

using nodes::NodeItem;
using nodes::NodeList;
using vpn::VpnFailure;
using vpn::VpnStatus;

namespace {

// Watches the engine's streams for one connect. It subscribes before the
// connect is started, so no event of that connect is missed; the first
// failure is kept, later ones are ignored.
class HandshakeWatch {
public:
    // The callbacks share ownership of the Seen record instead of pointing at the watch, so an
    // event delivered late still writes to living memory.
    explicit HandshakeWatch(const vpn::VpnEngine& engine)
        : m_seen(std::make_shared<Seen>()) {
        m_statusSubscription = engine.status().subscribe([seen = m_seen](VpnStatus status) {
            if (status == VpnStatus::connected)
                seen->connected = true;
        });
        m_failureSubscription = engine.failures().subscribe([seen = m_seen](const VpnFailure& failure) {
            if (!seen->failure)
                seen->failure = failure;
        });
    }

    // A failure beats a connected status seen in the same poll, which beats
    // the deadline. Raises AttemptAborted once `current` fails.
    Task<std::optional<VpnFailure>> untilSettled(std::shared_ptr<Clock> clock,
                                                 std::function<bool()> current) {
        // The wait is counted from this call, which the callers make after the engine's connect
        // has returned, so the time spent in connect is not part of it.
        const qint64 deadline = clock->monotonicMs() + ConnectionController::kHandshakeWait.count();
        while (current()) {
            if (m_seen->failure)
                co_return std::optional<VpnFailure>(m_seen->failure);
            if (m_seen->connected)
                co_return std::nullopt;
            // Looked at after both flags, so an event that arrived during the last sleep still
            // counts even if the deadline has passed by now.
            if (clock->monotonicMs() >= deadline)
                co_return controller_failure::handshakeTimeout();
            co_await clock->sleep(ConnectionController::kHandshakePoll);
        }
        throw AttemptAborted();
    }

    const std::optional<VpnFailure>& failure() const { return m_seen->failure; }

    void close() {
        m_statusSubscription.cancel();
        m_failureSubscription.cancel();
    }

private:
    struct Seen {
        bool connected = false;
        std::optional<VpnFailure> failure;
    };
    std::shared_ptr<Seen> m_seen;
    vpn::Subscription m_statusSubscription;
    vpn::Subscription m_failureSubscription;
};

bool isHandshakeTimeout(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const VpnFailure& failure) {
        return failure.code() == vpn::FailureCode::handshakeTimeout;
    } catch (...) {
        return false;
    }
}

} // namespace

// Opens `line` and, when its handshake times out, moves on to a replacement in the same loop. Each
// turn has its own watch, and `line` and `profile` are overwritten for the next turn. It returns
// once a line is up; any other end leaves as an exception for the caller.
Task<void> ConnectionController::commitConnect(AttemptPtr attempt, NodeItem line,
                                               vpn::ConnectProfilePtr profile) {
    const auto engine = m_neighbours.engine();
    // Named, not a temporary of the awaiting expression: such temporaries are
    // not reliably destroyed once by the compiler.
    const std::function<bool()> stillCurrent = [this, attempt] { return current(*attempt); };
    for (int tryIndex = 0;; ++tryIndex) {
        // Without handshake reports there is nothing to watch: the phase is live before connect
        // starts, connect's return counts as success, and its error goes straight to the caller
        // with no replacement tried.
        if (!engine->reportsHandshake()) {
            setPhase(Phase::live);
            co_await engine->connect(profile);
            m_neighbours.rememberRecent(line.id);
            co_return;
        }

        // A new watch for each try, so that a failure kept from the previous line is not taken for
        // this one's.
        HandshakeWatch watch(*engine);
        setPhase(Phase::handshaking, attempt->guard.attempt());
        std::exception_ptr error;
        try {
            co_await engine->connect(profile);
            ensureCurrent(*attempt);
            const auto failure = co_await watch.untilSettled(m_neighbours.clock(), stillCurrent);
            ensureCurrent(*attempt);
            if (failure)
                throw *failure;
        } catch (...) {
            // Only stored here, because the steps that follow must wait and a catch block cannot
            // contain co_await.
            error = std::current_exception();
        }
        watch.close();
        // Once the guard is no longer alive nothing more of the controller is touched, not even to
        // end the handshake phase.
        if (!attempt->guard.alive())
            std::rethrow_exception(error ? error : std::make_exception_ptr(AttemptAborted()));

        if (!error) {
            // Comes before arm, as it resets the counts and failed lines the watchdog then starts
            // from.
            markConnected();
            setStatus(VpnStatus::connected);
            m_watchdog.arm();
            m_neighbours.rememberRecent(line.id);
            // After a replacement the opened line is not the selected one, so the selection
            // follows it; an unchanged selection is not written again.
            if (m_neighbours.selectedId() != line.id)
                m_neighbours.select(line.id);
            m_neighbours.setFailure(std::nullopt);
            m_neighbours.setNotice(tryIndex == 0
                                       ? std::nullopt
                                       : std::optional<QString>(controller_notice::switchedTo(line.name)));
            co_return;
        }

        endHandshake(*attempt);
        if (isAborted(error) || !current(*attempt))
            std::rethrow_exception(error);
        // Read before the teardown below, while the engine's last tunnel is still the one that
        // failed.
        const auto diagnostic = engine->tunnelDiagnostic();
        // Only a time-out moves to another line. Tries 0 and 1 may do so and try 2 rethrows, so
        // one connect opens at most three lines.
        if (!isHandshakeTimeout(error) || tryIndex >= 2)
            std::rethrow_exception(error);
        // A copy: the watchdog's own set gains this line only once a replacement is found.
        QSet<QString> excluded = m_watchdog.excludedLines();
        excluded.insert(line.id);
        const auto next =
            replacement(line, handshakeReplacements(m_neighbours.knownLines(), attempt->protocol), excluded);
        if (!next)
            std::rethrow_exception(error);

        // Reported here because the error ends in this loop: after a replacement the caller never
        // sees it.
        m_leases.report(error, diagnostic, attempt->session);
        m_watchdog.exclude(line.id);
        // The failed tunnel comes down before its lease is returned. A newer attempt may take over
        // during either wait, so each is followed by a check before shared state is written.
        co_await m_hold.tearDown();
        ensureCurrent(*attempt);
        co_await m_leases.release();
        ensureCurrent(*attempt);
        setStatus(VpnStatus::connecting);
        m_neighbours.setFailure(std::nullopt);
        m_neighbours.setNotice(controller_notice::replacingTimedOut(next->name));
        auto reopened = co_await reopenLine(attempt, *next);
        line = std::move(reopened.line);
        profile = std::move(reopened.profile);
    }
}

void ConnectionController::markConnected() {
    m_hold.endOnceUp();
    setPhase(Phase::live);
    m_watchdog.startOver();
}

// Looks the replacement up again by id, since the catalogue may have changed during the teardown
// and the release. A line that is gone, unavailable, or without the protocol or an address raises
// lineChanged.
Task<ConnectionController::OpenedLine> ConnectionController::reopenLine(AttemptPtr attempt,
                                                                        NodeItem replacement) {
    ensureValid(*attempt);
    const NodeItem* found = openableLine(m_neighbours.knownLines(), replacement.id, attempt->protocol);
    if (!found)
        throw FormatError(road_message::lineChanged());
    OpenedLine opened{*found, nullptr};
    opened.profile = co_await profileFor(attempt, opened.line.id);
    co_return opened;
}

// A leased line's, an own node's or, in demo mode, the plain profile.
Task<vpn::ConnectProfilePtr> ConnectionController::profileFor(AttemptPtr attempt, QString lineId) {
    // Checked first, so a demo attempt gets its profile without a session, a lease or a call to
    // the service.
    if (attempt->demo)
        co_return std::make_shared<vpn::ConnectProfile>(lineId, QStringLiteral("MOCK"));
    // The first letter decides: "w7" is leased from the service, while an id such as "e7" takes
    // the own-node road.
    if (lineId.startsWith(QLatin1Char('w')))
        co_return co_await leasedLineProfile(attempt, lineId);
    co_return co_await ownNodeProfile(attempt, lineId);
}

Task<vpn::ConnectProfilePtr> ConnectionController::leasedLineProfile(AttemptPtr attempt, QString lineId) {
    const auto connectApi = m_neighbours.api();
    const Session session = *attempt->session;
    // Counted before the wait, so that an older attempt's returnStray sees this request and does
    // not give back the lease it is about to bring.
    m_leases.requestSent();
    vpn::ConnectProfilePtr profile;
    std::exception_ptr error;
    try {
        profile = co_await connectApi->quentavpnProfile(session, lineId);
    } catch (...) {
        // Kept rather than passed on at once, so that the request is counted as settled after an
        // error too.
        error = std::current_exception();
    }
    if (!attempt->guard.alive())
        throw AttemptAborted();
    m_leases.requestSettled();
    if (error)
        std::rethrow_exception(error);
    // The lease exists on the service from here on, whatever became of the
    // attempt meanwhile.
    if (!current(*attempt)) {
        // Detached, so the abandoned attempt ends without waiting for the service.
        startDetached(m_leases.returnStray(lineId, session), QStringLiteral("lease release"));
        throw AttemptAborted();
    }
    // Recorded before the checks below, so that their failure returns it.
    m_leases.record(lineId, session);
    ensureValid(*attempt);
    co_return profile;
}

// Returns a held lease first, then uploads this device's key before asking for a profile made out
// for that key. The attempt is checked after each wait, so an outdated one goes no further. One
// copy of the session serves every call, which keeps them under the same login.
Task<vpn::ConnectProfilePtr> ConnectionController::ownNodeProfile(AttemptPtr attempt, QString nodeId) {
    co_await m_leases.leave();
    ensureCurrent(*attempt);
    const auto engine = m_neighbours.engine();
    const Session session = *attempt->session;
    const QString identity = vpnIdentity(session);
    const QString key = co_await engine->publicKey(identity);
    ensureValid(*attempt);
    const auto connectApi = m_neighbours.api();
    co_await connectApi->uploadPublicKey(session, key);
    ensureValid(*attempt);
    auto profile = co_await connectApi->profile(session, nodeId, key);
    ensureValid(*attempt);
    co_return profile;
}

// Tries up to three candidates in order until one opens. Between tries the tunnel is torn down and
// the status goes back to connecting; the last error is rethrown when no line is left or the error
// rules out further tries.
Task<void> ConnectionController::connectProbeFallback(AttemptPtr attempt, NodeList lines) {
    const NodeList candidates = fallbackCandidates(lines);
    if (candidates.empty())
        throw noLineOrPlan();
    // A false answer ends the connect quietly, without an exception.
    if (!co_await prepareEngine(attempt))
        co_return;
    ensureValid(*attempt);
    // Fetched once for all candidates: they supply only their ids and order, and each is looked up
    // in this list before it is opened.
    const NodeList catalogue = co_await m_neighbours.fetchCatalogue();
    ensureCurrent(*attempt);
    m_neighbours.rememberLines(catalogue);

    std::exception_ptr lastError;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        std::exception_ptr error;
        try {
            co_await openFallbackLine(attempt, candidates[i], catalogue);
        } catch (...) {
            error = std::current_exception();
        }
        if (!error)
            co_return;
        lastError = error;
        // Whatever the error was, an outdated attempt reports only an abort, so its late failure
        // is not taken for the current one's.
        if (isAborted(error) || !current(*attempt))
            throw AttemptAborted();
        leaveLive();
        co_await m_hold.tearDown();
        ensureCurrent(*attempt);
        // An attempt that is not the user's keeps its lease while the watchdog is armed. The next
        // candidate settles it: an own node returns it through leave, and a newly leased line
        // replaces the record.
        if (attempt->user || !m_watchdog.armed()) {
            co_await m_leases.release();
            ensureCurrent(*attempt);
        }
        // Stops before the status is set to connecting, so that no new try is announced when none
        // follows: with three candidates, i = 2 ends here.
        if (i + 1 >= candidates.size() || !keepTryingLines(error))
            break;
        setStatus(VpnStatus::connecting);
        m_neighbours.setFailure(std::nullopt);
        m_neighbours.setNotice(std::nullopt);
    }
    if (lastError)
        std::rethrow_exception(lastError);
    throw controller_failure::connectFailed();
}

// The arguments are taken by value, so the coroutine holds its own copies and `found` stays valid
// across the waits. The line is remembered as recent only after its connect succeeded.
Task<void> ConnectionController::openFallbackLine(AttemptPtr attempt, NodeItem candidate,
                                                  NodeList catalogue) {
    ensureValid(*attempt);
    const NodeItem* found = openableLine(catalogue, candidate.id, attempt->protocol);
    if (!found)
        throw FormatError(road_message::lineChanged());
    const QString id = found->id;
    auto profile = co_await profileFor(attempt, id);
    co_await finishFallbackConnect(attempt, std::move(profile));
    m_neighbours.rememberRecent(id);
}

// Connects and decides by what the engine can tell. One that recovers or reports handshakes is
// watched until it is up, fails or times out; any other counts as connected unless a failure shows
// right after connect.
Task<void> ConnectionController::finishFallbackConnect(AttemptPtr attempt, vpn::ConnectProfilePtr profile) {
    const auto engine = m_neighbours.engine();
    const std::function<bool()> stillCurrent = [this, attempt] { return current(*attempt); };
    HandshakeWatch watch(*engine);
    // Engines without a watchdog publish their own events from the start; a
    // tunnel still live stays so while this handshake is watched.
    if (!engine->canRecover())
        setPhase(Phase::live);
    else if (!tunnelLive())
        setPhase(Phase::handshaking, attempt->guard.attempt());
    std::exception_ptr error;
    try {
        co_await engine->connect(profile);
        ensureCurrent(*attempt);
        if (engine->canRecover() || engine->reportsHandshake()) {
            const auto failure = co_await watch.untilSettled(m_neighbours.clock(), stillCurrent);
            if (failure)
                throw *failure;
            markConnected();
            // Drops the network epoch seen before this connect, so that the armed checks do not
            // measure the new tunnel against it.
            m_watchdog.forgetNetwork();
            setStatus(VpnStatus::connected);
            m_watchdog.arm();
        } else {
            const auto clock = m_neighbours.clock();
            // Waits one turn, so that a failure published just as connect returned can reach the
            // watch before it is read.
            co_await clock->sleep(Millis(0));
            ensureCurrent(*attempt);
            if (watch.failure())
                throw *watch.failure();
        }
    } catch (...) {
        error = std::current_exception();
    }
    watch.close();
    // Does nothing after a success, as the phase is live by then; after a failure it takes this
    // attempt's handshake back to idle.
    if (attempt->guard.alive())
        endHandshake(*attempt);
    if (error)
        std::rethrow_exception(error);
}

// A superseded attempt's connect may return while a newer one watches its
// own handshake: that watch is not the old attempt's to end.
void ConnectionController::endHandshake(const Attempt& attempt) {
    // If attempt 4 returns while attempt 5 is handshaking, the numbers differ and the phase stays.
    if (m_phase == Phase::handshaking && m_handshakeAttempt == attempt.guard.attempt())
        setPhase(Phase::idle);
}

} // namespace zm::connection
