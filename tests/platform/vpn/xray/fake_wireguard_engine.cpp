/*
 * Plays a WireGuard engine from memory: calls are recorded in public fields, and scripted fields
 * decide what connect and disconnect emit, wait for or throw. Status, statistics and failures
 * leave through three broadcast streams built with one delivery mode. The emit helpers check
 * `disposed` first, because dispose closes those streams.
 */
#include "tests/platform/vpn/xray/fake_wireguard_engine.h"

namespace zm::vpn::test {

FakeWireGuardEngine::FakeWireGuardEngine(Delivery delivery)
    : m_status(delivery)
    , m_stats(delivery)
    , m_failures(delivery) {}

Task<bool> FakeWireGuardEngine::prepare() {
    co_return !disposed;
}

Task<QString> FakeWireGuardEngine::publicKey(QString identity) {
    co_return QStringLiteral("key-of-") + identity;
}

Task<void> FakeWireGuardEngine::connect(ConnectProfilePtr profile) {
    connected.append(profile->serverId());
    // The override is moved out here, so an endpoint serves one connect; the next one records
    // nullopt unless a new override was set.
    overrides.append(std::exchange(m_override, std::nullopt));
    emitStatus(VpnStatus::connecting);
    if (connectError)
        std::rethrow_exception(connectError);
    co_return;
}

Task<void> FakeWireGuardEngine::disconnect() {
    ++disconnects;
    emitStatus(VpnStatus::disconnecting);
    if (disconnectGate) {
        // The test empties `disconnectGate` before completing it, so the coroutine waits on its
        // own copy.
        const Completion<void> gate = *disconnectGate;
        co_await gate.wait();
    }
    if (disconnectError)
        std::rethrow_exception(disconnectError);
    if (failUninstall) {
        emitFailure(failures::disconnectFailed());
        co_return;
    }
    emitStatus(VpnStatus::disconnected);
}

Task<std::optional<qint64>> FakeWireGuardEngine::probe(QString host, int port) {
    probes.append(QStringLiteral("%1:%2").arg(host).arg(port));
    co_return disposed ? std::nullopt : std::optional<qint64>(42);
}

void FakeWireGuardEngine::dispose() {
    disposed = true;
    m_status.close();
    m_stats.close();
    m_failures.close();
}

Task<std::optional<qint64>> FakeWireGuardEngine::handshakeAgeSeconds() {
    co_return std::optional<qint64>(handshakeAge);
}

void FakeWireGuardEngine::emitStatus(VpnStatus status) {
    if (!disposed)
        m_status.add(status);
}

void FakeWireGuardEngine::emitFailure(const VpnFailure& failure) {
    if (disposed)
        return;
    m_failures.add(failure);
    emitStatus(VpnStatus::error);
}

void FakeWireGuardEngine::emitStats(const VpnStats& stats) {
    if (!disposed)
        m_stats.add(stats);
}

Task<void> FakeWireGuardEngine::loseService() {
    if (m_hook) {
        // Copied so that clearing the hook during the wait does not destroy the running callable.
        // An exception from it is swallowed, and the failure below still goes out.
        const auto hook = m_hook;
        try {
            co_await hook();
        } catch (...) {
        }
    }
    emitFailure(failures::tunnelServiceStopped(QStringLiteral("STOPPED")));
}

} // namespace zm::vpn::test
