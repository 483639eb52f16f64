/*
 * Drives one VPN connection from tap to tunnel and back. A user tap or a watchdog reconnect enters
 * drive, which opens an attempt and runs road: check login and protocol, choose a line, prepare
 * the engine, recheck the line, fetch a profile, connect. Each new attempt supersedes the last, so
 * the coroutines test their Attempt after an await and stop once it is stale. The engine's status
 * events count only while the tunnel is live; before that the controller sets the status itself.
 * Leases, held traffic and recovery sit in helpers that reach back through callbacks.
 */
#include "features/connection/controller/connection_controller.h"

#include "core/async/detached.h"
#include "core/errors/errors.h"
#include "core/providers/core_providers.h"
#include "features/connection/controller/attempt.h"
#include "features/connection/controller/connect_failures.h"
#include "features/connection/controller/connection_providers.h"
#include "features/connection/controller/line_filters.h"
#include "features/connection/data/connection_api.h"
#include "features/connection/prefs/connection_preferences_controller.h"
#include "features/connection/selection/selected_node.h"
#include "features/nodes/data/nodes_providers.h"
#include "features/session/state/session_controller.h"
#include "platform/vpn/contract/road_format_error.h"

#include <QLoggingCategory>

#include <algorithm>
#include <string>

namespace zm::connection {

using nodes::NodeItem;
using nodes::NodeList;
using vpn::VpnFailure;
using vpn::VpnStatus;

namespace {

Q_LOGGING_CATEGORY(lcConnection, "zm.connection", QtInfoMsg)

const QString kMock = QStringLiteral("MOCK");

} // namespace

// The helpers get callbacks instead of values, so each call sees the session, engine and status of
// that moment. m_watchdog takes m_hold itself, so m_hold has to be declared before it: members are
// built in declaration order, whatever this list says.
ConnectionController::ConnectionController()
    : m_neighbours([this] { return disposed(); })
    , m_leases({.api = [this] { return m_neighbours.api(); },
                .clock = [this] { return m_neighbours.clock(); },
                .signedIn = [this] { return m_neighbours.session(); },
                .tunnelDiagnostic = [this] { return m_neighbours.engine()->tunnelDiagnostic(); }})
    , m_hold({.engine = [this] { return m_neighbours.engine(); },
              .attempt = [this] { return m_life.guard(); },
              .stoodDown = [this] { return disposed() || m_watchdog.suppressed(); },
              .leakProtect = [this] { return m_neighbours.leakProtect(); },
              .held = [this] { return m_neighbours.trafficHeld(); },
              .setHeld = [this](bool held) { m_neighbours.setTrafficHeld(held); },
              .setNotice = [this](std::optional<QString> text) { m_neighbours.setNotice(std::move(text)); }})
    , m_watchdog(
          {.engine = [this] { return m_neighbours.engine(); },
           .clock = [this] { return m_neighbours.clock(); },
           .disposed = [this] { return disposed(); },
           .attempt = [this] { return m_life.guard(); },
           .status = [this] { return m_status; },
           .setStatus = [this](VpnStatus status) { setStatus(status); },
           .failure = [this] { return m_neighbours.failure(); },
           .setNotice = [this](std::optional<QString> text) { m_neighbours.setNotice(std::move(text)); },
           .setTrafficHeld = [this](bool held) { m_neighbours.setTrafficHeld(held); },
           .preferences = [this] { return m_neighbours.preferences(); },
           .selectedId = [this] { return m_neighbours.selectedId(); },
           .select = [this](const QString& lineId) { m_neighbours.select(lineId); },
           .knownLines = [this] { return m_neighbours.knownLines(); },
           .rememberLines = [this](const NodeList& lines) { m_neighbours.rememberLines(lines); },
           .catalogue = [this] { return m_neighbours.settledCatalogue(); },
           .leaveLive = [this] { leaveLive(); },
           .reconnect = [this] { return drive(false); },
           .releaseLease = [this] { m_leases.releaseDetached(); },
           .wakeWhenSuperseded =
               [this](std::function<void()> wake) { m_wakeUps.push_back(std::move(wake)); }},
          m_hold) {}
ConnectionController::~ConnectionController() = default;

// ---- phase ----

void ConnectionController::setPhase(Phase phase, std::uint64_t attempt) {
    // The attempt number means something in the handshaking phase alone. Zeroing it elsewhere lets
    // the next test see a repeated live or idle as no change, whatever number came along.
    if (phase != Phase::handshaking)
        attempt = 0;
    if (phase == m_phase && attempt == m_handshakeAttempt)
        return;
    const auto name = [](Phase p) {
        switch (p) {
        case Phase::idle:
            return "idle";
        case Phase::handshaking:
            return "handshaking";
        case Phase::live:
            return "live";
        case Phase::disposed:
            return "disposed";
        }
        return "?";
    };
    if (attempt)
        qCDebug(lcConnection).nospace()
            << "phase " << name(m_phase) << " -> " << name(phase) << " (attempt " << attempt << ")";
    else
        qCDebug(lcConnection).nospace() << "phase " << name(m_phase) << " -> " << name(phase);
    m_phase = phase;
    m_handshakeAttempt = attempt;
}

// May be called in any phase; without a live tunnel it changes nothing, so a handshake keeps its
// phase and its attempt number.
void ConnectionController::leaveLive() {
    if (tunnelLive())
        setPhase(Phase::idle);
}

bool ConnectionController::connectRunning() const {
    return m_status == VpnStatus::connecting || m_status == VpnStatus::reconnecting;
}

void ConnectionController::setStatus(VpnStatus status) {
    if (disposed())
        return;
    m_status = status;
    setState(status);
}

// ---- the two checks, written once ----

bool ConnectionController::current(const Attempt& attempt) const {
    // alive() comes first: once it answers no, neither disposed() nor stale() is evaluated.
    return attempt.guard.alive() && !disposed() && !attempt.guard.stale();
}

// Stricter than current: the selection and the login must also be those the attempt started with.
// Demo attempts have no session to compare, so only the selection counts for them.
bool ConnectionController::validAttempt(const Attempt& attempt) const {
    if (!current(attempt) || m_neighbours.selectedId() != attempt.selectedId)
        return false;
    return attempt.demo || sameLogin(m_neighbours.session(), attempt.session);
}

void ConnectionController::ensureCurrent(const Attempt& attempt) const {
    if (!current(attempt))
        throw AttemptAborted();
}

void ConnectionController::ensureValid(const Attempt& attempt) const {
    // Superseded and changed are kept apart: the first leaves silently through AttemptAborted, the
    // second throws a format error that becomes a visible failure if the attempt is still current.
    ensureCurrent(attempt);
    if (!validAttempt(attempt))
        throw vpn::RoadFormatError(vpn::RoadFormatCode::choiceOrAccountChanged,
                                   road_message::choiceOrAccountChanged());
}

Liveness::Guard ConnectionController::raiseAttempt() {
    return m_life.beginAttempt();
}

// Waits of superseded work end now rather than at their time-out. Called once
// the raising step has settled its own state, so that what the woken work
// sees is final.
void ConnectionController::wakeSuperseded() {
    // The list is emptied before the first call, so each wake runs once and one registered during
    // the loop waits for the next superseding step.
    for (const auto& wake : std::exchange(m_wakeUps, {}))
        wake();
}

// ---- build and its listeners ----

VpnStatus ConnectionController::build(Ref& ref) {
    setPhase(Phase::idle);
    m_neighbours.bind(ref);
    raiseAttempt();

    // Each build takes its own guard from m_builds, and the listeners below compare against it, so
    // an event reaching a listener of an earlier build is dropped.
    const auto listening = m_builds.beginAttempt();
    const auto& engine = m_neighbours.engine();
    m_statusSubscription = engine->status().subscribe([this, listening](VpnStatus status) {
        if (!listening.stale())
            onStatus(status);
    });
    m_failureSubscription = engine->failures().subscribe([this, listening](const VpnFailure& failure) {
        if (!listening.stale())
            onFailure(failure);
    });
    ref.listen(selectedNodeProvider, [this, listening](const auto& previous, const auto& next) {
        if (!listening.stale())
            onSelection(previous, next);
    });
    // The signed-in login as the checks see it.
    m_neighbours.followLogin();

    ref.onDispose([this, listening] {
        // Only the newest build may invalidate the guards; when a later build has already begun,
        // doing so would silence its listeners too.
        if (!listening.stale())
            m_builds.invalidateAttempts();
        disposeBuild();
    });
    m_status = VpnStatus::disconnected;
    return VpnStatus::disconnected;
}

void ConnectionController::onStatus(VpnStatus status) {
    // Until the phase is live the engine's events are dropped, so its reports during preparation
    // or a handshake cannot overwrite the connecting status set by drive.
    if (!tunnelLive())
        return;
    setStatus(status);
    if (status == VpnStatus::connected) {
        m_hold.endOnceUp();
        m_watchdog.connected();
    }
}

void ConnectionController::onFailure(const VpnFailure& failure) {
    if (disposed())
        return;
    if (tunnelLive()) {
        m_neighbours.setFailure(failure);
        // Leaving live before the error is set makes onStatus ignore what the engine reports
        // afterwards, so a late status cannot replace the error.
        setPhase(Phase::idle);
        setStatus(VpnStatus::error);
        m_watchdog.tunnelFailed(failure);
        return;
    }
    // Outside a live tunnel only the loss of a held guard matters here; a
    // handshake watch takes the other failures.
    if (failure.code() == vpn::FailureCode::vpnRevoked && m_neighbours.trafficHeld()) {
        m_watchdog.suppress();
        m_neighbours.setTrafficHeld(false);
        m_neighbours.setFailure(failure);
        m_neighbours.setNotice(controller_notice::vpnRevoked());
        setStatus(VpnStatus::error);
        return;
    }
    // A tunnel whose attempt had already failed here (its watch ran out
    // first) failed in the engine too, which held traffic by itself: held and
    // said so, or released, as for any failed tunnel.
    if (m_phase == Phase::idle && m_hold.unannounced() && !m_watchdog.suppressed() &&
        !m_watchdog.recoveryRunning())
        m_hold.holdIfProtecting();
}

void ConnectionController::onSelection(const std::optional<QString>& previous,
                                       const std::optional<QString>& next) {
    if (m_neighbours.selecting() || previous == next)
        return;
    // A tunnel that is already up is not touched by a new choice; only a connect under way is
    // ended.
    if (!connectRunning())
        return;
    // A forgotten selection belongs to a sign-out or session loss, whose
    // reset of this controller follows at once: nothing is published or held
    // for it.
    if (m_neighbours.selectionForgotten())
        return;
    // Raised first, so the running attempt is stale and its failureStep cannot write over the
    // error set below. The waits are woken only after that error is in place.
    raiseAttempt();
    m_watchdog.userActed();
    leaveLive();
    m_watchdog.disarm();
    setStatus(VpnStatus::error);
    m_neighbours.setFailure(controller_failure::selectionChanged());
    wakeSuperseded();
    // With protection on and an engine that can recover, traffic is left to the hold step and the
    // engine is not disconnected, which would let traffic through.
    if (m_neighbours.leakProtect() && m_neighbours.engine()->canRecover()) {
        m_hold.holdIfProtecting();
        return;
    }
    // The disconnect below also lets through traffic a guard still holds.
    m_neighbours.setTrafficHeld(false);
    m_leases.releaseDetached();
    // The lambda captures nothing and takes the engine as a parameter: a parameter is moved into
    // the coroutine frame and lives as long as the disconnect, while a capture would die with the
    // temporary lambda. A failed disconnect is ignored here.
    startDetached([](std::shared_ptr<vpn::VpnEngine> engine) -> Task<void> { co_await engine->disconnect(); }(
                                                                 m_neighbours.engine()),
                  [](std::exception_ptr) {});
}

// ---- public operations ----

Task<void> ConnectionController::toggle() {
    co_await drive(true);
}

Task<void> ConnectionController::disconnect() {
    co_await userRelease();
}

// ---- the connect road ----

Task<void> ConnectionController::drive(bool user) {
    if (m_status == VpnStatus::disconnecting)
        co_return;
    if (user) {
        // Only a user call can mean release. The watchdog's reconnect comes in with user false and
        // goes on to a new attempt even while the status reads reconnecting.
        const bool active = m_status == VpnStatus::connected || connectRunning();
        // A disconnect that was not confirmed is retried as a disconnect.
        const auto failure = m_neighbours.failure();
        const bool unconfirmedDisconnect =
            m_status == VpnStatus::error && failure && failure->code() == vpn::FailureCode::disconnectFailed;
        if (active || unconfirmedDisconnect) {
            co_await userRelease();
            co_return;
        }
    }

    // Shared because the coroutines of the road and the probe's activity check each hold on to it.
    // Raising the attempt here makes whatever ran before stale.
    auto attempt = std::make_shared<Attempt>(raiseAttempt());
    m_watchdog.allow();
    // A reconnect keeps the notice on screen; connectEgress later adds to it.
    if (user) {
        m_watchdog.userActed();
        m_neighbours.setFailure(std::nullopt);
        m_neighbours.setNotice(std::nullopt);
    }
    attempt->user = user;
    attempt->demo = m_neighbours.ref().read(vpnDemoModeProvider);
    // Taken once and not refreshed: validAttempt compares the live selection with this value after
    // the awaits.
    attempt->selectedId = m_neighbours.selectedId();
    attempt->egress = !attempt->demo && attempt->selectedId && isEgressId(*attempt->selectedId);
    setStatus(VpnStatus::connecting);
    wakeSuperseded();

    std::exception_ptr error;
    try {
        co_await m_hold.settled();
        ensureCurrent(*attempt);
        // Traffic an earlier failure held stays held until this attempt's
        // tunnel is up (the engine releases it then), and the flag says so:
        // a retry that fails otherwise leaves it held, with the release
        // button. The engine, not the flag, tells whether it still holds.
        const auto engine = m_neighbours.engine();
        if (user)
            m_neighbours.setTrafficHeld(engine->holdsTraffic());
        // Applied on every attempt and before the road, so the engine has been given the current
        // protection setting by the time a tunnel is started.
        co_await engine->applyPolicy(m_neighbours.leakProtect());
        ensureCurrent(*attempt);
        co_await road(attempt);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        failureStep(*attempt, error);
}

Task<void> ConnectionController::road(AttemptPtr attempt) {
    // Demo attempts skip the login, protocol and WireGuard checks; an egress choice skips the last
    // two.
    if (!attempt->demo) {
        attempt->session = co_await m_neighbours.awaitSession();
        ensureCurrent(*attempt);
        if (!attempt->session)
            throw controller_failure::signInFirst();
        const auto preferences = co_await loadedConnectionPreferences(m_neighbours.ref());
        ensureCurrent(*attempt);
        if (!attempt->egress) {
            if (preferences.protocol() != ProtocolPreference::auto_ &&
                preferences.protocol() != ProtocolPreference::wireguard)
                throw controller_failure::protocolUnsupported();
            const auto lines = co_await m_neighbours.fetchCatalogue();
            ensureCurrent(*attempt);
            if (!windowsWireGuardSelectable(lines))
                throw controller_failure::engineUnavailable();
        }
    }
    if (attempt->egress) {
        co_await connectEgress(attempt, *attempt->selectedId);
        co_return;
    }
    attempt->protocol = attempt->demo ? kMock : kWireGuardProtocol;

    auto catalogue = co_await m_neighbours.fetchCatalogue();
    ensureValid(*attempt);
    m_neighbours.rememberLines(catalogue);
    const NodeList usable = usableLines(catalogue, attempt->protocol);

    std::optional<NodeItem> chosen;
    // A chosen line is taken as it is or refused; there is no quiet switch to another one. Without
    // a choice, the lines are probed and the fastest wins.
    if (attempt->selectedId) {
        const NodeItem* line = findLine(usable, *attempt->selectedId, attempt->protocol);
        if (!line || !line->host || !validAttempt(*attempt))
            throw noLineOrPlan();
        chosen = *line;
    } else {
        const NodeList probeable = probeableLines(usable);
        // Nothing to probe is not yet a failure outside demo mode: a preferred egress is tried
        // first.
        if (probeable.empty()) {
            if (attempt->demo)
                throw noLineOrPlan();
            const auto egress = preferredEgress(catalogue);
            if (egress && validAttempt(*attempt)) {
                co_await connectEgress(attempt, egress->id);
                co_return;
            }
            throw noLineOrPlan();
        }
        const auto engine = m_neighbours.engine();
        const LineProbe probe = [engine](QString host, int port) {
            return engine->probe(std::move(host), port);
        };
        // Lets the probing notice a new attempt, another selection or another login while it runs.
        const ProbeActive active = [this, attempt] { return validAttempt(*attempt); };
        const auto probes = co_await probeNodes(probeable, probe, active, *m_neighbours.clock());
        ensureCurrent(*attempt);
        chosen = fastestProbed(probeable, probes);
        ensureValid(*attempt);
        if (!chosen) {
            co_await connectProbeFallback(attempt, probeable);
            co_return;
        }
    }

    // False needs no exception: prepareEngine has already set the error, or the attempt is no
    // longer current.
    if (!co_await prepareEngine(attempt))
        co_return;
    ensureValid(*attempt);
    // Fetched again because preparing may have taken time and the line may be gone or changed by
    // now; the id from the first catalogue is looked up in the second, and a miss ends as
    // nodeUnavailable.
    catalogue = co_await m_neighbours.fetchCatalogue();
    ensureCurrent(*attempt);
    m_neighbours.rememberLines(catalogue);
    const NodeItem* found = findLine(catalogue, chosen->id, attempt->protocol);
    if (!found || !found->host || !validAttempt(*attempt))
        throw FormatError(road_message::lineChanged());
    const NodeItem line = *found;

    auto profile = co_await profileFor(attempt, line.id);
    co_await commitConnect(attempt, line, std::move(profile));
}

// Single end of a failed drive. A superseded attempt must not write here, since the status and
// failure now belong to the newer one.
void ConnectionController::failureStep(const Attempt& attempt, std::exception_ptr error) {
    if (isAborted(error) || !current(attempt))
        return;
    m_leases.report(error, std::nullopt, attempt.session);
    leaveLive();
    // A reconnect under an armed watchdog keeps its lease; a user attempt, or one without an armed
    // watchdog, gives it back.
    if (attempt.user || !m_watchdog.armed())
        m_leases.releaseDetached();
    setStatus(VpnStatus::error);
    const VpnFailure failure = mapConnectError(error);
    m_neighbours.setFailure(failure);
    // The engine holds traffic by itself when a watched tunnel fails, under
    // the protection it was given at the tap: the hold step holds and says
    // so, or releases it when protection is off by now.
    m_watchdog.connectFailed(failure);
}

Task<bool> ConnectionController::prepareEngine(AttemptPtr attempt) {
    const auto engine = m_neighbours.engine();
    const bool ready = co_await engine->prepare();
    if (!ready && current(*attempt))
        prepareRefused(*attempt);
    co_return ready;
}

void ConnectionController::prepareRefused(const Attempt& attempt) {
    // Also a user attempt ends in error: the home screen shows a failure only
    // there, and a quiet "disconnected" would hide why nothing happened.
    setStatus(VpnStatus::error);
    const VpnFailure failure = controller_failure::permissionDenied();
    m_neighbours.setFailure(failure);
    m_leases.report(std::make_exception_ptr(failure), std::nullopt, attempt.session);
}

Task<void> ConnectionController::connectEgress(AttemptPtr attempt, QString egressId) {
    // Captures egressId by reference, which holds across the awaits because the coroutine takes
    // the id by value into its own frame.
    const auto usable = [&egressId](const NodeList& lines) {
        return std::any_of(lines.begin(), lines.end(), [&](const NodeItem& line) {
            return line.id == egressId && isEgressId(line.id) && line.available;
        });
    };
    auto catalogue = co_await m_neighbours.fetchCatalogue();
    ensureCurrent(*attempt);
    // The same test runs before and after preparing. A line missing now means none to offer, while
    // one that vanishes in between is reported as changed.
    if (!validAttempt(*attempt) || !usable(catalogue))
        throw noLineOrPlan();
    if (!co_await prepareEngine(attempt))
        co_return;
    ensureCurrent(*attempt);
    catalogue = co_await m_neighbours.fetchCatalogue();
    ensureCurrent(*attempt);
    if (!validAttempt(*attempt) || !usable(catalogue))
        throw FormatError(road_message::lineChanged());
    m_neighbours.rememberLines(catalogue);
    co_await m_leases.leave();
    ensureCurrent(*attempt);
    const auto engine = m_neighbours.engine();
    const auto connectApi = m_neighbours.api();
    const auto profile = co_await connectApi->egressProfile(*attempt->session, egressId);
    ensureValid(*attempt);

    const QString profileNotice = profile->notice();
    // A user attempt replaces the notice and clears it when the profile has none. A reconnect
    // appends: "A" on screen and "B" from the profile give "A · B".
    if (attempt->user) {
        m_neighbours.setNotice(profileNotice.isEmpty() ? std::nullopt
                                                       : std::optional<QString>(profileNotice));
    } else if (!profileNotice.isEmpty()) {
        const QString before = m_neighbours.notice().value_or(QString());
        m_neighbours.setNotice(before.isEmpty() ? profileNotice
                                                : before + QStringLiteral(" · ") + profileNotice);
    }
    // The engine's own events carry the state from here.
    setPhase(Phase::live);
    // The phase has to be live before this call: onStatus drops events otherwise, and a connected
    // report sent during connect would be lost.
    co_await engine->connect(profile);
    m_neighbours.rememberRecent(egressId);
}

// Tells a missing plan from a missing line, because noPlan is terminal and noLine is not. Without
// a readable account summary the answer is noLine.
VpnFailure ConnectionController::noLineOrPlan() const {
    try {
        const auto me = m_neighbours.ref().read(accountSummaryProvider);
        if (const auto* summary = me.valueOrNull();
            summary && summary->entitlement.blockedReason == session::BlockedReason::noPlan)
            return controller_failure::noPlan();
    } catch (...) {
        // An unreadable summary tells nothing about the plan.
    }
    return controller_failure::noLine();
}

} // namespace zm::connection
