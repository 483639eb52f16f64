/*
 * Plays a VPN engine from memory: each call is recorded, may wait at a gate, then acts on the
 * scripted outcome and the current mode. The mode and m_confirmed say which tunnel is held and
 * whether it is up, and the play functions check them before they move the state on and emit.
 * m_generation lets a connect notice, once past its gate, that something newer has replaced it.
 * State is changed before the matching event goes out, because a listener may run inside the
 * emission and read it.
 */
#include "tests/support/vpn/fake_vpn_engine.h"

#include "core/errors/errors.h"
#include "platform/vpn/profiles/egress_profile.h"
#include "platform/vpn/profiles/wireguard_profile.h"

namespace zm::vpn::test {

FakeVpnEngine::FakeVpnEngine(Delivery delivery)
    : m_status(delivery)
    , m_stats(delivery)
    , m_failures(delivery) {}

FakeVpnEngine::~FakeVpnEngine() = default;

void FakeVpnEngine::record(const QString& call) {
    m_calls.append(call);
}

void FakeVpnEngine::holdGate(Call call) {
    // Inserting replaces a gate already held for this call. A call still waiting at the old one
    // can then no longer be let through by openGate(), so open a gate before holding it again.
    m_gates.insert(int(call), Gate{});
}

void FakeVpnEngine::openGate(Call call) {
    auto it = m_gates.find(int(call));
    if (it == m_gates.end())
        return;
    // The completion is copied and the gate removed first, since completing it may resume the
    // waiting call at once, and that code may change m_gates and invalidate the iterator.
    Completion<void> done = it->done;
    m_gates.erase(it);
    done.setValue();
}

bool FakeVpnEngine::waitingAtGate(Call call) const {
    auto it = m_gates.constFind(int(call));
    return it != m_gates.constEnd() && it->taken;
}

Task<void> FakeVpnEngine::passGate(Call call) {
    auto it = m_gates.find(int(call));
    if (it == m_gates.end() || it->taken)
        co_return;
    it->taken = true;
    // Waits on a copy, because openGate() erases the entry before it completes the gate.
    Completion<void> done = it->done;
    co_await done.wait();
}

void FakeVpnEngine::emitStatus(VpnStatus status) {
    if (!m_disposed)
        m_status.add(status);
}

void FakeVpnEngine::emitFailure(const VpnFailure& failure) {
    if (m_disposed)
        return;
    m_failures.add(failure);
    emitStatus(VpnStatus::error);
}

// A forwarded WireGuard failure carries a second `error`: the wrapped
// engine's own, forwarded after the failure.
void FakeVpnEngine::failAttempt(const VpnFailure& failure, int errors) {
    emitFailure(failure);
    // emitFailure() has already sent one `error`, so counting starts at 1: two errors add one more
    // here, one error adds none.
    for (int i = 1; i < errors; ++i)
        emitStatus(VpnStatus::error);
}

void FakeVpnEngine::holdIfProtecting() {
    // Without protection or a working guard the flag keeps its value, so traffic that is already
    // held stays held.
    if (m_leakProtect && m_guardWorks)
        m_trafficHeld = true;
}

Task<bool> FakeVpnEngine::prepare() {
    record(QStringLiteral("prepare"));
    co_await passGate(Call::prepare);
    // Cleared only past the gate: while prepare waits, tunnelDiagnostic() still returns the
    // previous one.
    m_diagnostic.reset();
    if (m_disposed)
        co_return false;
    switch (m_prepare) {
    case PrepareOutcome::ready:
        co_return true;
    case PrepareOutcome::componentsMissing: {
        const VpnFailure failure = failures::xrayMissing();
        m_diagnostic = TunnelDiagnostic::of(diagnostic_stage::kPrepare, failure);
        throw failure;
    }
    case PrepareOutcome::noAdministrator: {
        const VpnFailure failure = failures::permissionDenied();
        m_diagnostic = TunnelDiagnostic::of(diagnostic_stage::kPrepare, failure);
        emitFailure(failure);
        co_return false;
    }
    }
    co_return false;
}

Task<QString> FakeVpnEngine::publicKey(QString identity) {
    record(QStringLiteral("publicKey(%1)").arg(identity));
    co_await passGate(Call::publicKey);
    // The exchange empties the stored error, so it is thrown once and the next call returns the
    // key.
    if (auto error = std::exchange(m_publicKeyError, {}))
        std::rethrow_exception(error);
    co_return QString(m_publicKey); // a copy: QCoro moves from lvalues it returns
}

Task<void> FakeVpnEngine::connect(ConnectProfilePtr profile) {
    record(QStringLiteral("connect(%1)").arg(profile ? profile->serverId() : QString()));
    m_profiles.append(profile);
    // As on the real engine, the attempt begins at the call: a disconnect, a
    // hold of traffic or a newer connect while it waits ends it silently.
    const quint64 attempt = ++m_generation;
    co_await passGate(Call::connect);
    m_diagnostic.reset();

    // The script is taken after the gate, so one added while connect waits still counts. A connect
    // that was overtaken uses up its script all the same.
    ConnectScript script;
    if (!m_connectScripts.empty()) {
        script = std::move(m_connectScripts.front());
        m_connectScripts.pop_front();
    } else if (dynamic_cast<const WireGuardProfile*>(profile.get())) {
        script.outcome = ConnectOutcome::wireGuardUp;
    } else if (dynamic_cast<const EgressProfile*>(profile.get())) {
        script.outcome = ConnectOutcome::egressUp;
    } else {
        // A null profile ends here too, since both casts give null for it.
        script.outcome = ConnectOutcome::refused;
        script.error = std::make_exception_ptr(FormatError(engine_message::onlyVerifiedEgress()));
    }
    if (m_disposed)
        co_return;
    // A connect that drew generation 1 and finds 2 after its gate has been overtaken and returns
    // without an event. A scripted refusal is thrown even then.
    if (script.outcome != ConnectOutcome::refused && m_generation != attempt)
        co_return;

    switch (script.outcome) {
    case ConnectOutcome::refused:
        std::rethrow_exception(script.error ? script.error
                                            : std::make_exception_ptr(failures::profileInvalid()));
    case ConnectOutcome::wireGuardUp:
        m_mode = Mode::wireGuard;
        m_confirmed = false;
        emitStatus(VpnStatus::connecting);
        co_return;
    case ConnectOutcome::wireGuardFails:
        // The mode stays wireGuard after the failure, so a later disconnect emits no status and
        // playConnected() can still bring this tunnel up.
        m_mode = Mode::wireGuard;
        m_confirmed = false;
        m_diagnostic = script.diagnostic;
        emitStatus(VpnStatus::connecting);
        failAttempt(script.failure.value_or(failures::connectFailed()), 2);
        co_return;
    case ConnectOutcome::egressUp:
        m_mode = Mode::egress;
        emitStatus(VpnStatus::connecting);
        m_confirmed = true;
        m_trafficHeld = false;
        emitStatus(VpnStatus::connected);
        co_return;
    case ConnectOutcome::egressLaunchFails:
        m_mode = Mode::egress;
        m_confirmed = false;
        emitStatus(VpnStatus::connecting);
        // The mode is still egress when this is thrown, so the disconnect that follows emits
        // disconnecting and disconnected.
        throw failures::connectFailed();
    }
}

Task<void> FakeVpnEngine::disconnect() {
    record(QStringLiteral("disconnect"));
    // Raised before the gate, so a connect waiting at its own gate is overtaken even while this
    // disconnect is still held.
    ++m_generation;
    co_await passGate(Call::disconnect);
    const bool wasWireGuard = m_mode == Mode::wireGuard;
    // Only WireGuard is silent here; a disconnect in idle mode emits both statuses just as egress
    // does.
    if (!wasWireGuard)
        emitStatus(VpnStatus::disconnecting);
    m_mode = Mode::idle;
    m_confirmed = false;
    m_trafficHeld = false;
    // Thrown after the state is reset: the mode is idle and traffic is released, but
    // `disconnected` is not sent.
    if (auto error = std::exchange(m_disconnectError, {}))
        std::rethrow_exception(error);
    if (!wasWireGuard)
        emitStatus(VpnStatus::disconnected);
}

Task<void> FakeVpnEngine::applyPolicy(bool leakProtect) {
    record(QStringLiteral("applyPolicy(%1)").arg(leakProtect ? "true" : "false"));
    co_await passGate(Call::applyPolicy);
    m_leakProtect = leakProtect;
}

Task<bool> FakeVpnEngine::holdTraffic() {
    record(QStringLiteral("holdTraffic"));
    co_await passGate(Call::holdTraffic);
    if (m_disposed || !m_leakProtect || !m_guardWorks)
        co_return false;
    // Unlike in disconnect, this comes after the gate and the checks, so a hold that is refused
    // leaves a waiting connect alone. The tunnel is dropped without a status event.
    ++m_generation;
    m_trafficHeld = true;
    m_mode = Mode::idle;
    m_confirmed = false;
    co_return true;
}

Task<void> FakeVpnEngine::releaseTraffic() {
    record(QStringLiteral("releaseTraffic"));
    co_await passGate(Call::releaseTraffic);
    m_trafficHeld = false;
}

Task<std::optional<qint64>> FakeVpnEngine::probe(QString host, int port) {
    record(QStringLiteral("probe(%1:%2)").arg(host).arg(port));
    co_await passGate(Call::probe);
    // Until a test sets an answer function, a probe finds nothing.
    if (m_disposed || !m_probeAnswer)
        co_return std::nullopt;
    co_return m_probeAnswer(host, port);
}

Task<std::optional<qint64>> FakeVpnEngine::probeTunnel() {
    record(QStringLiteral("probeTunnel"));
    co_await passGate(Call::probeTunnel);
    if (m_disposed)
        co_return std::nullopt;
    co_return std::optional<qint64>(m_probeTunnelAnswer);
}

Task<qint64> FakeVpnEngine::networkEpoch() {
    record(QStringLiteral("networkEpoch"));
    co_await passGate(Call::networkEpoch);
    co_return m_disposed ? 0 : m_epoch;
}

void FakeVpnEngine::noteLineHosts(LineHosts lineHosts) {
    record(QStringLiteral("noteLineHosts(%1)").arg(lineHosts.size()));
    if (!m_disposed)
        m_notedLineHosts.append(std::move(lineHosts));
}

void FakeVpnEngine::dispose() {
    record(QStringLiteral("dispose"));
    // Counts repeated calls as well, so a test can tell one dispose from two; the state below is
    // torn down once.
    ++m_disposeCount;
    if (m_disposed)
        return;
    m_disposed = true;
    m_trafficHeld = false;
    m_mode = Mode::idle;
    m_status.close();
    m_stats.close();
    m_failures.close();
}

void FakeVpnEngine::playConnected() {
    if (m_mode == Mode::idle || m_confirmed)
        return;
    m_confirmed = true;
    m_trafficHeld = false; // the engine releases a guard it engaged itself
    emitStatus(VpnStatus::connected);
}

void FakeVpnEngine::playHandshakeTimeout() {
    if (m_mode == Mode::idle || m_confirmed)
        return;
    holdIfProtecting();
    const bool wireGuard = m_mode == Mode::wireGuard;
    // Only egress goes idle. A WireGuard tunnel stays held, so playConnected() can still confirm
    // it after the time-out and release the traffic held above.
    if (!wireGuard)
        m_mode = Mode::idle;
    m_diagnostic = TunnelDiagnostic{diagnostic_stage::kHandshake,
                                    failureCodeText(FailureCode::handshakeTimeout),
                                    failures::handshakeTimeout().message(),
                                    {},
                                    {}};
    failAttempt(failures::handshakeTimeout(), wireGuard ? 2 : 1);
}

void FakeVpnEngine::playServiceStopped(const QString& stateWord) {
    if (m_mode != Mode::wireGuard || m_confirmed)
        return;
    holdIfProtecting();
    const VpnFailure failure = failures::tunnelServiceStopped(stateWord);
    m_diagnostic = TunnelDiagnostic::of(diagnostic_stage::kService, failure, stateWord);
    failAttempt(failure, 2);
}

void FakeVpnEngine::playRecheckFailed() {
    if (m_mode != Mode::egress || !m_confirmed)
        return;
    // The mode stays egress and traffic is not held, so playConnected() can restore the tunnel and
    // playHandshakeTimeout() can end it.
    m_confirmed = false;
    emitStatus(VpnStatus::reconnecting);
}

void FakeVpnEngine::playProcessEnded() {
    // Applies whether or not the tunnel was confirmed, unlike the other failures played here.
    if (m_mode != Mode::egress)
        return;
    holdIfProtecting();
    m_mode = Mode::idle;
    m_confirmed = false;
    failAttempt(failures::networkUnavailable(), 1);
}

void FakeVpnEngine::playStats(const VpnStats& stats) {
    // Statistics flow only while the tunnel is confirmed; before that, and after a failed
    // re-check, they are dropped.
    if (!m_disposed && m_confirmed)
        m_stats.add(stats);
}

} // namespace zm::vpn::test

namespace zm::vpn {

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must live in the
// namespace of the types they print.
void PrintTo(VpnStatus status, std::ostream* out) {
    *out << toString(status).toStdString();
}

void PrintTo(FailureCode code, std::ostream* out) {
    *out << failureCodeText(code).toStdString();
}

void PrintTo(const VpnFailure& failure, std::ostream* out) {
    *out << "VpnFailure(" << failureCodeText(failure.code()).toStdString() << ", "
         << failure.message().toStdString() << ")";
}

} // namespace zm::vpn
