#include "platform/vpn/xray/windows_xray_engine.h"

#include "core/async/completion.h"
#include "core/async/detached.h"
#include "core/async/exit_work.h"
#include "core/errors/errors.h"
#include "platform/vpn/contract/vpn_log.h"
#include "platform/vpn/os/platform_paths.h"
#include "platform/vpn/os/windows_checks.h"
#include "platform/vpn/os/xray_process.h"
#include "platform/vpn/profiles/egress_profile.h"
#include "platform/vpn/profiles/vpn_validators.h"
#include "platform/vpn/xray_config/xray_config_check.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <array>

namespace zm::vpn {

namespace {

constexpr qint64 kMaxHandshakeAgeSeconds = 200;

// Resumes once the events already posted to the loop have been delivered,
// among them the items a stream with posted delivery added before now.
Task<void> postedEventsDelivered() {
    Completion<void> done;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done]() mutable { done.setValue(); }, Qt::QueuedConnection);
    co_await done.wait();
}

// Kills a child whose attempt was given up; its end is of no interest.
void abandon(const std::shared_ptr<ChildProcess>& process) {
    if (process)
        process->kill();
}

// Detached steps keep what they use alive themselves: the engine may be gone
// when they end.
Task<void> releaseDetached(std::shared_ptr<ProcessJob> job) {
    co_await job->release();
}

} // namespace

WindowsXrayEngine::WindowsXrayEngine(std::shared_ptr<TunnelHostMemory> hostMemory,
                                     std::shared_ptr<WireGuardEngine> wireGuard, XrayEngineSeams seams)
    : m_pinner(std::move(hostMemory))
    , m_wireGuard(std::move(wireGuard))
    , m_seams(std::move(seams))
    , m_recovery(m_seams.guard, m_seams.paths, m_seams.programPath)
    , m_monitor({m_seams.clock, m_seams.tunnelCheck, m_seams.adapterStats}) {
    m_wrappedStatus = m_wireGuard->status().subscribe([this](const VpnStatus& status) {
        if (m_mode != TunnelMode::wireGuard)
            return;
        if (status == VpnStatus::connected)
            m_recovery.releaseEngaged();
        set(status);
    });
    m_wrappedStats = m_wireGuard->stats().subscribe([this](const VpnStats& stats) {
        if (m_mode == TunnelMode::wireGuard && !m_disposed)
            m_stats.add(stats);
    });
    m_wrappedFailures = m_wireGuard->failures().subscribe([this](const VpnFailure& failure) {
        if (m_mode == TunnelMode::wireGuard) {
            emitFailure(failure);
            return;
        }
        if (failure.code() == FailureCode::disconnectFailed)
            for (const auto& watch : m_disconnectWatches)
                *watch = true;
    });
    m_wireGuard->setOnServiceLoss([this] { return onServiceLoss(); });
}

WindowsXrayEngine::~WindowsXrayEngine() {
    dispose();
}

std::optional<TunnelDiagnostic> WindowsXrayEngine::tunnelDiagnostic() const {
    return m_diagnostic ? m_diagnostic : m_wireGuard->tunnelDiagnostic();
}

void WindowsXrayEngine::set(VpnStatus status) {
    if (!m_disposed)
        m_status.add(status);
}

void WindowsXrayEngine::emitFailure(const VpnFailure& failure) {
    if (m_disposed)
        return;
    m_failures.add(failure);
    set(VpnStatus::error);
}

Task<bool> WindowsXrayEngine::prepare() {
    m_diagnostic.reset();
    m_wireGuard->clearTunnelDiagnostic();
    if (m_disposed)
        co_return false;
    if (!windowsXrayBinariesReady(m_seams.paths->programFolder())) {
        const VpnFailure failure = failures::xrayMissing();
        m_diagnostic = TunnelDiagnostic::of(diagnostic_stage::kPrepare, failure);
        throw failure;
    }
    const auto alive = m_liveness.guard();
    const auto isAdministrator = m_seams.isAdministrator;
    bool administrator = false;
    try {
        administrator = co_await isAdministrator();
    } catch (...) {
        logSwallowed(lcXray(), "administrator check", std::current_exception());
        administrator = false;
    }
    if (!alive.alive())
        co_return false;
    if (administrator)
        co_return true;
    const VpnFailure failure = failures::permissionDenied();
    m_diagnostic = TunnelDiagnostic::of(diagnostic_stage::kPrepare, failure);
    emitFailure(failure);
    co_return false;
}

Task<QString> WindowsXrayEngine::publicKey(QString identity) {
    const auto wireGuard = m_wireGuard;
    co_return co_await wireGuard->publicKey(std::move(identity));
}

Task<void> WindowsXrayEngine::connect(ConnectProfilePtr profile) {
    m_diagnostic.reset();
    // Nothing is left to tear a tunnel down once disposed.
    if (m_disposed)
        co_return;
    if (const auto* wireGuard = dynamic_cast<const WireGuardProfile*>(profile.get());
        wireGuard && wireGuard->protocol() == QLatin1String(WireGuardProfile::kProtocol)) {
        co_await connectWireGuard(profile, *wireGuard);
        co_return;
    }
    const auto* egress = dynamic_cast<const EgressProfile*>(profile.get());
    if (!egress)
        throw FormatError(engine_message::onlyVerifiedEgress());
    if (egress->expiresAt() <= m_seams.clock->utcNow())
        throw failures::profileExpired();
    QString runtime;
    try {
        runtime = windowsRuntimeConfig(egress->configJson());
    } catch (const FormatError&) {
        throw failures::profileInvalid();
    }
    // Pinning leaves the TUN inbound as it is: its name is known before.
    const QString interfaceName = windowsRuntimeInterfaceName(runtime);

    // The attempt begins before the lookups for pins, which may take seconds
    // while traffic is held: a disconnect or a hold meanwhile ends it.
    const Attempt attempt = m_liveness.beginAttempt();
    const QString config = co_await m_pinner.xrayConfig(runtime, m_recovery.engaged());
    if (attempt.stale() || m_disposed)
        co_return;
    stopXray();
    if (m_mode == TunnelMode::wireGuard) {
        co_await leaveWireGuard();
        if (attempt.stale() || m_disposed)
            co_return;
    }

    m_mode = TunnelMode::xray;
    m_monitor.begin(interfaceName);
    set(VpnStatus::connecting);

    // Every step of the start gives up silently once the attempt is no
    // longer the running one, and kills what it started.
    const auto launcher = m_seams.launcher;
    const auto job = m_seams.job;
    const QString folder = m_seams.paths->programFolder();
    const QStringList arguments{QStringLiteral("run"), QStringLiteral("-c"), QStringLiteral("stdin:")};
    Process process;
    try {
        process =
            co_await launchXrayProcess(*launcher, m_seams.environment,
                                       nativePath(folder, QStringLiteral("xray.exe")), arguments, folder);
    } catch (...) {
        logSwallowed(lcXray(), "xray launch", std::current_exception());
        process.reset();
    }
    if (!attempt.alive()) {
        abandon(process);
        co_return;
    }
    if (!process)
        throw failures::connectFailed();
    if (!isStarting(attempt)) {
        abandon(process);
        co_return;
    }

    // Adopted into the job, then fed its configuration: a step that fails
    // kills the child and fails the connect, one that finds the attempt
    // stale kills it and ends.
    const QByteArray input = config.toUtf8();
    const std::array<std::function<Task<void>()>, 2> handOver{
        [job, process] { return job->adopt(process->pid()); },
        [process, input] {
            process->write(input);
            return process->closeInput();
        }};
    for (const auto& step : handOver) {
        bool ok = true;
        try {
            co_await step();
        } catch (...) {
            logSwallowed(lcXray(), "xray hand-over", std::current_exception());
            ok = false;
        }
        if (!ok || !attempt.alive() || !isStarting(attempt)) {
            abandon(process);
            if (!ok)
                throw failures::connectFailed();
            co_return;
        }
    }

    m_process = process;
    m_stopping = false;
    watchExit(attempt, process);
    co_await sample(attempt, process);
    if (attempt.alive() && isCurrent(attempt, process))
        m_monitor.start([this, attempt, process] {
            startDetached(sample(attempt, process), QStringLiteral("xray sample"));
        });
}

Task<void> WindowsXrayEngine::connectWireGuard(ConnectProfilePtr profile, const WireGuardProfile& wireGuard) {
    // A new attempt, before the lookup for a pin: steps of an egress tunnel
    // still in flight are stale now, and a disconnect or a hold during the
    // lookup ends this one.
    const Attempt attempt = m_liveness.beginAttempt();
    const std::optional<QString> pinned =
        co_await m_pinner.wireGuardEndpoint(wireGuard, m_recovery.engaged());
    if (attempt.stale() || m_disposed)
        co_return;
    stopXray();
    m_mode = TunnelMode::wireGuard;
    m_wireGuard->setEndpointOverride(pinned);
    const auto engine = m_wireGuard;
    co_await engine->connect(std::move(profile));
}

bool WindowsXrayEngine::isStarting(const Attempt& attempt) const {
    // The guard first: it is the one thing safe to read once the engine is gone.
    return !attempt.stale() && !m_disposed && m_mode == TunnelMode::xray;
}

bool WindowsXrayEngine::isCurrent(const Attempt& attempt, const Process& process) const {
    return isStarting(attempt) && process && m_process == process;
}

void WindowsXrayEngine::watchExit(Attempt attempt, Process process) {
    startDetached(onProcessExit(attempt, std::move(process)), QStringLiteral("xray exit"));
}

Task<void> WindowsXrayEngine::onProcessExit(Attempt attempt, Process process) {
    co_await process->exitCode();
    if (attempt.stale() || m_stopping || !isCurrent(attempt, process))
        co_return;
    m_stopping = true;
    m_monitor.stop();
    m_process.reset();
    if (m_recovery.leakProtect()) {
        const bool held = co_await m_recovery.engage();
        // Gone stale meanwhile (disconnect, another connect, traffic held by
        // the caller): whoever took over reports for the tunnel now.
        if (!isStarting(attempt) || m_process)
            co_return;
        if (held)
            co_await tearDownForHold();
    }
    emitFailure(failures::networkUnavailable());
}

Task<void> WindowsXrayEngine::sample(Attempt attempt, Process process) {
    if (!isCurrent(attempt, process))
        co_return;
    const EgressTunnelMonitor::Step step = [this, attempt, process] { return sampleOnce(attempt, process); };
    co_await m_monitor.exclusive(step);
}

Task<void> WindowsXrayEngine::sampleOnce(Attempt attempt, Process process) {
    // After every await: the engine alive, still this attempt, still the
    // egress mode and still this process, or the result is dropped.
    const EgressTunnelMonitor::Stale stale = [this, attempt, process] {
        return !isCurrent(attempt, process);
    };
    const EgressTunnelMonitor::Sample sample = co_await m_monitor.sample(stale);
    if (stale())
        co_return;
    switch (sample.kind) {
    case EgressTunnelMonitor::Sample::Kind::none:
        break;
    case EgressTunnelMonitor::Sample::Kind::confirmed:
        m_recovery.releaseEngaged();
        set(VpnStatus::connected);
        break;
    case EgressTunnelMonitor::Sample::Kind::lost:
        set(VpnStatus::reconnecting);
        break;
    case EgressTunnelMonitor::Sample::Kind::timedOut:
        co_await failHandshake(attempt, process);
        break;
    case EgressTunnelMonitor::Sample::Kind::stats:
        m_stats.add(sample.stats);
        break;
    }
}

Task<void> WindowsXrayEngine::failHandshake(Attempt attempt, Process process) {
    if (!isCurrent(attempt, process))
        co_return;
    bool held = false;
    if (m_recovery.leakProtect()) {
        held = co_await m_recovery.engage();
        if (!isCurrent(attempt, process))
            co_return;
    }
    m_stopping = true;
    m_monitor.stop();
    abandon(std::exchange(m_process, {}));
    if (held)
        co_await tearDownForHold();
    const VpnFailure failure = failures::handshakeTimeout();
    m_diagnostic = TunnelDiagnostic::of(diagnostic_stage::kHandshake, failure);
    emitFailure(failure);
}

void WindowsXrayEngine::stopXray() {
    m_stopping = true;
    m_monitor.stop();
    abandon(std::exchange(m_process, {}));
}

Task<void> WindowsXrayEngine::leaveWireGuard() {
    // Idle first, so that the wrapped engine's own events of the teardown
    // are not forwarded.
    m_mode = TunnelMode::idle;
    const auto wireGuard = m_wireGuard;
    try {
        co_await wireGuard->disconnect();
    } catch (...) {
        logSwallowed(lcXray(), "wireguard teardown", std::current_exception());
    }
}

Task<void> WindowsXrayEngine::tearDownForHold() {
    if (m_mode == TunnelMode::wireGuard) {
        co_await leaveWireGuard();
    } else if (m_mode == TunnelMode::xray) {
        stopXray();
        m_monitor.forget();
        m_mode = TunnelMode::idle;
    }
}

Task<bool> WindowsXrayEngine::holdTraffic() {
    const auto alive = m_liveness.guard();
    if (!co_await m_recovery.engage())
        co_return false;
    if (!alive.alive())
        co_return true;
    // A hold also ends the attempt in flight, whatever step it is at (a
    // lookup for pins, the WireGuard tunnel it is removing): none of its
    // steps may start a tunnel whose first check would release the guard.
    m_liveness.invalidateAttempts();
    co_await tearDownForHold();
    co_return true;
}

Task<void> WindowsXrayEngine::releaseTraffic() {
    m_recovery.release();
    co_return;
}

Task<void> WindowsXrayEngine::onServiceLoss() {
    if (m_mode == TunnelMode::wireGuard && m_recovery.leakProtect())
        co_await m_recovery.engage();
}

Task<void> WindowsXrayEngine::disconnect() {
    if (m_disposed)
        co_return;
    const bool wasWireGuard = m_mode == TunnelMode::wireGuard;
    m_liveness.invalidateAttempts();
    // A connect or a hold begun while the wrapped tunnel is torn down is
    // newer than this disconnect.
    const Attempt mine = m_liveness.guard();
    // Traffic flows again at once, as asked, however long the teardown takes.
    m_recovery.release();
    if (!wasWireGuard)
        set(VpnStatus::disconnecting);
    stopXray();
    m_monitor.forget();
    m_mode = TunnelMode::idle;

    // The wrapped engine reports a teardown it could not confirm on its
    // streams only, which this engine no longer forwards in the idle mode.
    const auto watch = std::make_shared<bool>(false);
    m_disconnectWatches.push_back(watch);
    const auto wireGuard = m_wireGuard;
    std::exception_ptr error;
    try {
        co_await wireGuard->disconnect();
        // Its streams may deliver from the loop: let what it added arrive.
        co_await postedEventsDelivered();
    } catch (...) {
        error = std::current_exception();
    }
    if (!mine.alive()) {
        if (error)
            std::rethrow_exception(error);
        co_return;
    }
    std::erase(m_disconnectWatches, watch);
    if (error)
        std::rethrow_exception(error);
    if (*watch)
        throw failures::disconnectFailed();
    // The guard and the status are the newer step's now.
    if (mine.stale())
        co_return;
    m_recovery.release();
    if (!wasWireGuard)
        set(VpnStatus::disconnected);
}

Task<void> WindowsXrayEngine::applyPolicy(bool leakProtect) {
    m_recovery.setLeakProtect(leakProtect);
    co_return;
}

Task<std::optional<qint64>> WindowsXrayEngine::probe(QString host, int port) {
    if (m_disposed)
        co_return std::nullopt;
    // The same TCP connect timing as the wrapped engine's, host and port
    // checks included.
    const auto wireGuard = m_wireGuard;
    co_return co_await wireGuard->probe(std::move(host), port);
}

Task<std::optional<qint64>> WindowsXrayEngine::probeTunnel() {
    if (m_disposed)
        co_return std::nullopt;
    const auto alive = m_liveness.guard();
    if (m_mode == TunnelMode::wireGuard) {
        const auto wireGuard = m_wireGuard;
        std::optional<qint64> age;
        try {
            age = co_await wireGuard->handshakeAgeSeconds();
        } catch (...) {
            logSwallowed(lcXray(), "handshake age", std::current_exception());
            age.reset();
        }
        if (alive.alive() && !m_disposed && m_mode == TunnelMode::wireGuard && age &&
            *age <= kMaxHandshakeAgeSeconds)
            co_return qint64{1};
        co_return std::nullopt;
    }
    if (m_mode != TunnelMode::xray || !m_process)
        co_return std::nullopt;
    co_return co_await m_monitor.timedCheck();
}

Task<qint64> WindowsXrayEngine::networkEpoch() {
    if (m_disposed)
        co_return qint64{0};
    co_return m_epoch.sample(*m_seams.networkInfo);
}

void WindowsXrayEngine::noteLineHosts(LineHosts lineHosts) {
    if (!m_disposed)
        m_pinner.noteLineHosts(std::move(lineHosts), m_recovery.engaged());
}

void WindowsXrayEngine::dispose() {
    if (m_disposed)
        return;
    m_disposed = true;
    m_liveness.invalidateAttempts();
    m_stopping = true;
    m_monitor.stop();
    abandon(std::exchange(m_process, {}));
    m_recovery.dispose();
    // The program's exit waits for it, as for the wrapped engine's teardown.
    startExitWork(releaseDetached(m_seams.job), QStringLiteral("release process job"));
    m_wrappedStatus.cancel();
    m_wrappedStats.cancel();
    m_wrappedFailures.cancel();
    m_wireGuard->setOnServiceLoss({});
    m_wireGuard->dispose();
    m_status.close();
    m_stats.close();
    m_failures.close();
}

} // namespace zm::vpn
