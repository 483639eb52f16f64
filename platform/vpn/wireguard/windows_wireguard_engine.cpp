/*
 * Drives one WireGuard tunnel through the service commands and reports it as statuses, statistics
 * and failures. A connect runs as a numbered attempt: old service removed, configuration written,
 * service installed and seen running, then sampled until a handshake confirms it. A newer connect,
 * a disconnect or a teardown makes the attempt stale, so the coroutines ask again after their
 * waits and leave quietly. Installs, removals and wipes pass through one service queue, which
 * keeps a late step of an old attempt from mixing with a new one.
 */
#include "platform/vpn/wireguard/windows_wireguard_engine.h"

#include "core/async/deadline.h"
#include "core/async/detached.h"
#include "core/async/exit_work.h"
#include "core/errors/errors.h"
#include "platform/vpn/contract/redact_tunnel_text.h"
#include "platform/vpn/contract/vpn_log.h"
#include "platform/vpn/host_pins/tunnel_host_pins.h"
#include "platform/vpn/os/windows_checks.h"
#include "platform/vpn/profiles/vpn_validators.h"
#include "platform/vpn/wireguard/tunnel_dump.h"
#include "platform/vpn/wireguard/wireguard_config.h"

#include <QFileInfo>
#include <QHostAddress>

#include <algorithm>

namespace zm::vpn {

namespace {

// At most 20 pauses of 200 ms, so about 4 seconds plus the time of the queries.
constexpr int kGoneChecks = 20;
constexpr Millis kGoneInterval{200};
// At most 10 pauses of 300 ms, so about 3 seconds plus the time of the queries.
constexpr int kRunningChecks = 10;
constexpr Millis kRunningInterval{300};
constexpr Millis kLookupLimit{3000};
constexpr Millis kProbeLimit{2000};

} // namespace

// The service and the config folder are built from m_runner, so it must be declared before them:
// members are initialised in declaration order. Both then share the one wrapped runner. The
// sampler's callback holds `this`, which ties the sampler to this very object.
WindowsWireGuardEngine::WindowsWireGuardEngine(WireGuardEngineSeams seams)
    : m_runner(
          std::make_shared<DeadlineProcessRunner>(std::move(seams.runner), seams.clock, seams.toolDeadline))
    , m_paths(seams.paths)
    , m_clock(*seams.clock)
    , m_resolver(seams.resolver)
    , m_networkInfo(seams.networkInfo)
    , m_tcpProbe(seams.tcpProbe)
    , m_service(m_runner, seams.paths)
    , m_folder(m_runner, seams.paths)
    , m_keys(seams.secureStore)
    , m_sampler(m_clock, m_service, [this](Attempt attempt) { return sampleOnce(attempt); }) {}

WindowsWireGuardEngine::~WindowsWireGuardEngine() = default;

// ---- status and failures ---------------------------------------------------

void WindowsWireGuardEngine::set(VpnStatus status) {
    if (!m_disposed)
        m_status.add(status);
}

void WindowsWireGuardEngine::fail(const VpnFailure& failure) {
    if (m_disposed)
        return;
    // Sampling ends first, then the failure goes out ahead of the error status. Callers fill
    // m_diagnostic before they call this, so it is in place when the failure is published.
    m_sampler.stop();
    m_failures.add(failure);
    set(VpnStatus::error);
}

// ---- prepare, key pair, probes ---------------------------------------------

Task<bool> WindowsWireGuardEngine::prepare() {
    m_diagnostic.reset();
    if (m_disposed)
        co_return false;
    if (!QFileInfo(m_service.wireGuardExe()).isFile() || !QFileInfo(m_service.wgExe()).isFile()) {
        fail(failures::wireGuardMissing());
        co_return false;
    }
    // The check for administrator rights waits on a process. The guard is asked before fail()
    // touches the members again.
    const Attempt alive = m_generation.guard();
    const bool administrator = co_await windowsIsAdministrator(*m_runner, m_paths);
    if (!alive.alive())
        co_return false;
    if (!administrator)
        fail(failures::permissionDenied());
    co_return administrator;
}

Task<QString> WindowsWireGuardEngine::publicKey(QString identity) {
    co_return co_await m_keys.publicKey(identity);
}

Task<void> WindowsWireGuardEngine::applyPolicy(bool leakProtect) {
    (void)leakProtect;
    co_return;
}

// Nothing is held here, so releaseTraffic has nothing to undo.
Task<bool> WindowsWireGuardEngine::holdTraffic() {
    co_return false;
}

Task<void> WindowsWireGuardEngine::releaseTraffic() {
    co_return;
}

Task<std::optional<qint64>> WindowsWireGuardEngine::probe(QString host, int port) {
    // The probe narrows the port to 16 bits, where 65537 would turn into 1, so the range is
    // checked first.
    if (m_disposed || !validVpnHost(host) || port < 1 || port > 65535)
        co_return std::nullopt;
    try {
        co_return co_await m_tcpProbe.connectMs(host, port, kProbeLimit);
    } catch (...) {
        // A probe that throws counts as no measurement and leaves the tunnel's status alone.
        logSwallowed(lcWireGuard(), "probe", std::current_exception());
    }
    co_return std::nullopt;
}

Task<std::optional<qint64>> WindowsWireGuardEngine::probeTunnel() {
    co_return std::nullopt;
}

Task<qint64> WindowsWireGuardEngine::networkEpoch() {
    co_return 0;
}

Task<std::optional<qint64>> WindowsWireGuardEngine::handshakeAgeSeconds() {
    // Before the sampler has confirmed a handshake there is no age to tell, and no process is
    // started for it.
    if (m_disposed || !m_sampler.confirmed())
        co_return std::nullopt;
    const Attempt alive = m_generation.guard();
    Clock& clock = m_clock;
    std::optional<ProcessResult> result;
    try {
        result = co_await m_service.dump();
    } catch (...) {
        logSwallowed(lcWireGuard(), "handshake age", std::current_exception());
    }
    if (!result)
        co_return std::nullopt;
    if (!alive.alive() || result->exitCode != 0)
        co_return std::nullopt;
    const auto dump = parseDump(result->standardOutput);
    // Zero is the dump's mark for no handshake yet; taken as a time it would give an age of
    // decades.
    if (!dump || dump->handshake < 1)
        co_return std::nullopt;
    // A handshake at 1000 read at 1120 gives 120; if the clock was set back to 990, the result is
    // 0 and not -10.
    co_return std::max<qint64>(0, clock.utcNow().toSecsSinceEpoch() - dump->handshake);
}

// ---- connect ---------------------------------------------------------------

Task<void> WindowsWireGuardEngine::connect(ConnectProfilePtr profile) {
    // Taken out before any check, so the override serves exactly one call, even one that is
    // refused below.
    std::optional<QString> endpoint = std::exchange(m_endpointOverride, std::nullopt);
    // Nothing is left to tear a tunnel down once disposed.
    if (m_disposed)
        co_return;
    auto wireGuard = std::dynamic_pointer_cast<const WireGuardProfile>(profile);
    // The cast gives null for another profile type and for a null profile, so both are refused
    // here. The checks throw to the caller before the attempt begins; a tunnel that is already up
    // is not disturbed by a refused profile.
    if (!wireGuard || wireGuard->protocol() != QLatin1String(WireGuardProfile::kProtocol))
        throw FormatError(engine_message::onlyVerifiedWireGuard());
    // A profile that expires at this very moment counts as expired.
    if (!(wireGuard->expiresAt() > m_clock.utcNow()))
        throw failures::profileExpired();
    // A tunnel without a DNS server it can carry would connect and resolve
    // nothing.
    if (windowsDns(wireGuard->dns()).isEmpty())
        throw failures::profileInvalid();

    // From here on every earlier attempt is stale and stops at its next check.
    const Attempt attempt = m_generation.beginAttempt();
    m_sampler.stop();
    m_sampler.begin();
    m_diagnostic.reset();
    set(VpnStatus::connecting);
    co_await runAttempt(std::move(wireGuard), std::move(endpoint), attempt);
}

// Returns without a word when the attempt is superseded, because the newer call reports for
// itself. Failures with a known cause are reported where they occur; whatever is thrown goes to
// failAttempt. Every wait needs a stale check before the next step that writes, installs or
// reports.
Task<void> WindowsWireGuardEngine::runAttempt(std::shared_ptr<const WireGuardProfile> profile,
                                              std::optional<QString> endpoint, Attempt attempt) {
    std::exception_ptr error;
    bool fileWritten = false;
    try {
        QString privateKey;
        // A key issued with the profile wins; otherwise the stored pair of this identity is used,
        // its 32 bytes written as 44 base64 characters.
        if (profile->issuedPrivateKey()) {
            privateKey = *profile->issuedPrivateKey();
        } else {
            const X25519KeyPair pair = co_await m_keys.keyPair(profile->identity());
            if (attempt.stale())
                co_return;
            privateKey = QString::fromLatin1(pair.privateKey.toBase64());
        }

        // Until the installer runs, a newer attempt or a disconnect may come
        // at every wait; the older attempt then must neither write the file
        // nor install.
        co_await queuedUninstall();
        if (attempt.stale())
            co_return;
        // The uninstall command can end before Windows has dropped the service, and its exit code
        // was ignored, so the service is polled. False means only that the attempt was superseded.
        if (!co_await waitUntilGone(attempt))
            co_return;
        co_await m_service.allowFirewall();
        if (attempt.stale())
            co_return;
        const bool ipv6 = defaultIPv6();
        const QString preferred = co_await preferIPv4Endpoint(endpoint.value_or(profile->endpoint()));
        if (attempt.stale())
            co_return;
        const QString config = buildWireGuardConfig(preferred, ipv6, privateKey, *profile);
        // Lets the folder ask during its own waits whether the attempt still counts. fileWritten
        // goes in by pointer, so its value survives when write() throws, and failAttempt can tell
        // whether there is a file to wipe.
        const std::function<bool()> superseded = [attempt] { return attempt.stale(); };
        if (!co_await m_folder.write(config, superseded, &fileWritten))
            co_return;

        std::optional<ProcessResult> installed = co_await install(attempt);
        if (!installed || attempt.stale())
            co_return;
        // One second try only: remove, wait, install again. If that also reports an existing
        // service, the non-zero exit code below makes it a failure.
        if (installed->exitCode != 0 && installAlreadyExists(*installed)) {
            co_await queuedUninstall();
            if (attempt.stale())
                co_return;
            if (!co_await waitUntilGone(attempt))
                co_return;
            installed = co_await install(attempt);
            if (!installed)
                co_return;
        }
        if (attempt.stale())
            co_return;

        if (installed->exitCode != 0) {
            const QString output = installed->standardOutput + QLatin1Char('\n') + installed->standardError;
            // The removal runs before the logs are collected, so the service state in this
            // diagnostic is the one after it.
            co_await queuedUninstallAndWipe();
            if (attempt.stale())
                co_return;
            const Logs logs = co_await collectLogs();
            if (attempt.stale())
                co_return;
            const VpnFailure failure(FailureCode::connectFailed,
                                     installFailureMessage(installed->exitCode, output));
            m_diagnostic = TunnelDiagnostic::of(
                diagnostic_stage::kInstall, failure, logs.serviceState,
                redactTunnelText(QStringLiteral("install_exit=") + QString::number(installed->exitCode) +
                                 QLatin1Char('\n') + output + QLatin1Char('\n') + logs.text));
            fail(failure);
            co_return;
        }

        const std::optional<QString> state = co_await waitUntilRunning(attempt);
        // waitUntilRunning also answers none for a superseded attempt, so this check must come
        // before none is read as running.
        if (attempt.stale())
            co_return;
        if (state) {
            // Collected while the service is still installed; after the removal its state and the
            // tunnel dump would be gone.
            const Logs logs = co_await collectLogs();
            if (attempt.stale())
                co_return;
            co_await queuedUninstallAndWipe();
            if (attempt.stale())
                co_return;
            const VpnFailure failure = failures::tunnelServiceStopped(*state);
            m_diagnostic =
                TunnelDiagnostic::of(diagnostic_stage::kService, failure, logs.serviceState, logs.text);
            fail(failure);
            co_return;
        }
        // A running service is not yet a connection. The connected status waits for sampleOnce to
        // get a confirmed reading.
        m_sampler.start(attempt);
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    // Stands outside the handler because co_await is not allowed inside a catch block.
    co_await failAttempt(error, fileWritten, attempt);
}

// Rethrows the error to sort it: a VpnFailure is reported as it is, anything else is logged and
// becomes a general connect failure with the redacted text as its diagnostic.
Task<void> WindowsWireGuardEngine::failAttempt(std::exception_ptr error, bool fileWritten, Attempt attempt) {
    if (attempt.stale())
        co_return;
    std::optional<VpnFailure> failure;
    try {
        std::rethrow_exception(error);
    } catch (const VpnFailure& thrown) {
        failure = thrown;
    } catch (...) {
        logSwallowed(lcWireGuard(), "connect", error);
    }
    if (failure) {
        // A refused folder is left alone; a file this attempt wrote (its
        // lock failed) is wiped like on every other failure.
        if (failure->code() != FailureCode::configDirUntrusted || fileWritten) {
            co_await queuedWipe();
            if (attempt.stale())
                co_return;
        }
        fail(*failure);
        co_return;
    }
    const QString text = redactTunnelText(describeException(error));
    co_await queuedWipe();
    if (attempt.stale())
        co_return;
    m_diagnostic =
        TunnelDiagnostic::of(diagnostic_stage::kInstall, failures::connectFailed(), QString(), text);
    fail(failures::connectFailed());
}

// None means that the attempt went stale while its step stood in the queue, and no installer was
// started. The step holds copies of the service and the path, so it does not need the engine when
// its turn comes.
Task<std::optional<ProcessResult>> WindowsWireGuardEngine::install(Attempt attempt) {
    const QString path = m_folder.configPath();
    TunnelService service = m_service;
    auto step = [attempt, service, path]() mutable -> Task<std::optional<ProcessResult>> {
        // Queued behind a disconnect or a newer attempt's removal: too late.
        if (attempt.stale())
            co_return std::nullopt;
        co_return co_await service.install(path);
    };
    co_return co_await m_serviceQueue->run<std::optional<ProcessResult>>(step);
}

Task<bool> WindowsWireGuardEngine::waitUntilGone(Attempt attempt) {
    TunnelService service = m_service;
    Clock& clock = m_clock;
    for (int i = 0; i < kGoneChecks; ++i) {
        const bool installed = co_await service.installed();
        if (attempt.stale())
            co_return false;
        if (!installed)
            co_return true;
        co_await clock.sleep(kGoneInterval);
        if (attempt.stale())
            co_return false;
    }
    // Still installed after the last check also gives true: the installer then runs into the
    // service, and the retry for an existing one takes over.
    co_return true;
}

// None stands for running or superseded; a word is the state that makes the attempt fail. STOPPED
// ends the wait at once, while words such as START_PENDING are polled further.
Task<std::optional<QString>> WindowsWireGuardEngine::waitUntilRunning(Attempt attempt) {
    TunnelService service = m_service;
    Clock& clock = m_clock;
    for (int i = 0; i < kRunningChecks; ++i) {
        const QString state = co_await service.state();
        if (attempt.stale() || state == QLatin1String("RUNNING"))
            co_return std::nullopt;
        if (state == QLatin1String("STOPPED"))
            co_return state;
        co_await clock.sleep(kRunningInterval);
        if (attempt.stale())
            co_return std::nullopt;
    }
    // One more query after the last pause, so a service that came up during it still counts. Here
    // any word but RUNNING is a failure.
    const QString state = co_await service.state();
    if (state == QLatin1String("RUNNING"))
        co_return std::nullopt;
    co_return state;
}

// Swaps a host name for the first IPv4 address in the resolver's order. An endpoint without a
// readable host, or with a literal address, comes back unchanged.
Task<QString> WindowsWireGuardEngine::preferIPv4Endpoint(QString endpoint) {
    const auto host = wireGuardEndpointHost(endpoint);
    if (!host || isIpLiteral(*host))
        co_return endpoint;
    QList<QHostAddress> addresses;
    try {
        Task<QList<QHostAddress>> lookup = m_resolver.lookup(*host);
        addresses = co_await withDeadline(m_clock, kLookupLimit, std::move(lookup));
    } catch (...) {
        // A failed or late lookup leaves the list empty, so the loop finds nothing and the
        // endpoint keeps its name.
        logSwallowed(lcWireGuard(), "endpoint lookup", std::current_exception());
    }
    for (const QHostAddress& address : addresses)
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            co_return pinWireGuardEndpoint(endpoint, address);
    co_return endpoint;
}

// True as soon as one interface lists an IPv6 address, whatever its scope. If the interfaces
// cannot be read, the configuration is built as for a machine without IPv6.
bool WindowsWireGuardEngine::defaultIPv6() const {
    try {
        const QList<NetworkInterfaceEntry> interfaces = m_networkInfo.interfaces();
        for (const NetworkInterfaceEntry& entry : interfaces)
            for (const QString& address : entry.addresses)
                if (QHostAddress(address).protocol() == QAbstractSocket::IPv6Protocol)
                    return true;
    } catch (...) {
        logSwallowed(lcWireGuard(), "interface list", std::current_exception());
    }
    return false;
}

// Exit codes are written into the text instead of being checked, so a failing tool still leaves
// its output. If a command throws, everything gathered is dropped and both the text and the state
// are empty.
Task<WindowsWireGuardEngine::Logs> WindowsWireGuardEngine::collectLogs() {
    TunnelService service = m_service;
    try {
        const QString state = co_await service.state();
        const ProcessResult dump = co_await service.dump();
        const ProcessResult log = co_await service.dumpLog();
        QStringList lines;
        lines << QStringLiteral("service=") + state
              << QStringLiteral("wg_exit=") + QString::number(dump.exitCode) << dump.standardOutput
              << dump.standardError << QStringLiteral("dumplog_exit=") + QString::number(log.exitCode)
              << log.standardOutput << log.standardError;
        QString text;
        for (const QString& line : lines)
            text += line + QLatin1Char('\n');
        // Redacted as one text after joining, so no tool's output gets around it.
        co_return Logs{redactTunnelText(text), state};
    } catch (...) {
        logSwallowed(lcWireGuard(), "collect logs", std::current_exception());
    }
    co_return Logs{};
}

// ---- the service queue -----------------------------------------------------

Task<void> WindowsWireGuardEngine::queuedUninstall() {
    // This step and those below capture copies and not `this`, so a queued entry can still run
    // after the engine is gone.
    TunnelService service = m_service;
    auto step = [service]() mutable -> Task<void> { co_await service.quietUninstall(); };
    co_await m_serviceQueue->run<void>(step);
}

// The wait for `after` is inside the queue entry, so while it is pending, entries queued later
// wait as well. quietUninstall logs its exceptions, so the wipe is reached even when the removal
// fails.
Task<void> WindowsWireGuardEngine::queuedUninstallAndWipe(Completion<> after) {
    TunnelService service = m_service;
    ConfigFolder folder = m_folder;
    auto step = [service, folder, after]() mutable -> Task<void> {
        co_await after.wait();
        co_await service.quietUninstall();
        co_await folder.wipe();
    };
    co_await m_serviceQueue->run<void>(step);
}

Task<void> WindowsWireGuardEngine::queuedWipe() {
    ConfigFolder folder = m_folder;
    auto step = [folder]() mutable -> Task<void> { co_await folder.wipe(); };
    co_await m_serviceQueue->run<void>(step);
}

// ---- sampling --------------------------------------------------------------

Task<void> WindowsWireGuardEngine::sampleOnce(Attempt attempt) {
    if (m_disposed || attempt.stale())
        co_return;
    // Acts on one reading: none changes nothing, confirmed publishes connected, stats are passed
    // on. Stopped and timed out go on below, with shared steps first and then a teardown each.
    const HandshakeSampler::Reading reading = co_await m_sampler.read(attempt);
    if (attempt.stale())
        co_return;
    switch (reading.kind) {
    case HandshakeSampler::Reading::Kind::none:
        co_return;
    case HandshakeSampler::Reading::Kind::confirmed:
        set(VpnStatus::connected);
        co_return;
    case HandshakeSampler::Reading::Kind::stats:
        if (!m_disposed)
            m_stats.add(reading.stats);
        co_return;
    case HandshakeSampler::Reading::Kind::stopped:
    case HandshakeSampler::Reading::Kind::timedOut:
        break;
    }

    // No handshake came: the logs first, then the hook may hold traffic
    // before the tunnel is removed.
    const Logs logs = co_await collectLogs();
    if (attempt.stale())
        co_return;
    // False means that something newer took over while the hook ran, and the teardown is then not
    // this attempt's to do.
    if (!co_await serviceLossHook(attempt))
        co_return;
    if (reading.kind == HandshakeSampler::Reading::Kind::stopped) {
        co_await teardownQuiet();
        if (!movedOnlyByTeardown(attempt))
            co_return;
        // The logs carry no state when collecting them failed; the word from the reading then
        // stands in.
        const VpnFailure failure = failures::tunnelServiceStopped(
            logs.serviceState.isEmpty() ? reading.serviceState : logs.serviceState);
        m_diagnostic =
            TunnelDiagnostic::of(diagnostic_stage::kService, failure, logs.serviceState, logs.text);
        fail(failure);
        co_return;
    }
    // There is no wait since the hook's stale check, so the diagnostic still belongs to the
    // current attempt. After the teardown only the failure itself is left to report.
    m_diagnostic = TunnelDiagnostic::of(diagnostic_stage::kHandshake, failures::handshakeTimeout(),
                                        logs.serviceState, logs.text);
    co_await teardownQuiet();
    if (movedOnlyByTeardown(attempt))
        fail(failures::handshakeTimeout());
}

Task<bool> WindowsWireGuardEngine::serviceLossHook(Attempt attempt) {
    if (!m_onServiceLoss)
        co_return true;
    // Called through a copy, so that replacing the member while the hook runs does not destroy the
    // callable in use.
    const ServiceLossHook hook = m_onServiceLoss;
    try {
        co_await hook();
    } catch (...) {
        // The hook's failure must not keep a dead tunnel installed.
        logSwallowed(lcWireGuard(), "service loss hook", std::current_exception());
    }
    co_return !attempt.stale();
}

// Makes the attempt stale before removing its service, so its other steps stop. The caller's own
// token is stale afterwards too, and it has to ask movedOnlyByTeardown instead of stale().
Task<void> WindowsWireGuardEngine::teardownQuiet() {
    m_generation.invalidateAttempts();
    m_sampler.stop();
    const Attempt alive = m_generation.guard();
    co_await queuedUninstallAndWipe();
    if (alive.alive())
        m_sampler.forget();
}

bool WindowsWireGuardEngine::movedOnlyByTeardown(const Attempt& attempt) const {
    // Attempt 5 torn down leaves the counter at 6, and 5 + 1 matches, so the failure is reported.
    // A connect or disconnect in the meantime moves it on to 7, and the old attempt stays silent.
    return attempt.alive() && m_generation.attempt() == attempt.attempt() + 1;
}

// ---- disconnect and dispose ------------------------------------------------

void WindowsWireGuardEngine::removeLeftoverTunnel(Completion<> after) {
    if (m_disposed)
        return;
    // Not awaited: the queue entry keeps what it runs with.
    after.whenDone([start = m_leftoverStart]() mutable { start.setValue(); });
    // The entry waits for m_leftoverStart and not for `after` itself, so dispose can release it
    // even if `after` never completes. It takes its place in the queue now, ahead of a later
    // connect.
    startDetached(queuedUninstallAndWipe(m_leftoverStart), QStringLiteral("leftover tunnel removal"));
}

Task<void> WindowsWireGuardEngine::disconnect() {
    // The teardown `dispose` started is the last one.
    if (m_disposed)
        co_return;
    m_generation.invalidateAttempts();
    m_sampler.stop();
    set(VpnStatus::disconnecting);
    // Taken after the invalidation, so only a later connect, disconnect or teardown makes it
    // stale.
    const Attempt mine = m_generation.guard();

    // Removal and wipe are one entry of the queue: behind an install in
    // flight, and before anything a later connect queues.
    TunnelService service = m_service;
    ConfigFolder folder = m_folder;
    auto step = [service, folder]() mutable -> Task<std::optional<int>> {
        // Stays empty when the service was not installed, which counts as success below.
        std::optional<int> removal;
        std::exception_ptr error;
        try {
            if (co_await service.installed()) {
                const ProcessResult result = co_await service.remove();
                removal = result.exitCode;
            }
        } catch (...) {
            error = std::current_exception();
        }
        // The wipe comes before the rethrow, so the configuration file is also removed when the
        // query or the removal threw.
        co_await folder.wipe();
        if (error)
            std::rethrow_exception(error);
        co_return removal;
    };
    // An exception from the step leaves disconnect here and reaches its caller; on dispose that is
    // the logging handler.
    const std::optional<int> removal = co_await m_serviceQueue->run<std::optional<int>>(step);
    // A later connect or disconnect reports for itself.
    if (mine.stale())
        co_return;
    // A removal that exits with 1 gives disconnectFailed; 0 or no removal at all ends in
    // disconnected.
    if (removal && *removal != 0) {
        fail(failures::disconnectFailed());
        co_return;
    }
    m_sampler.forget();
    set(VpnStatus::disconnected);
}

void WindowsWireGuardEngine::dispose() {
    if (m_disposed)
        return;
    // Not awaited: what it runs keeps the runner and the queue alive itself.
    // The program's exit waits for it, so a quit leaves no tunnel behind.
    startExitWork(disconnect(), [](std::exception_ptr error) {
        logSwallowed(lcWireGuard(), "teardown on dispose", error);
    });
    // A leftover removal still held back runs now, ahead of that teardown.
    m_leftoverStart.setValue();
    // Set only after the teardown was started, because disconnect returns at once when it finds
    // the flag. From here on set() and fail() publish nothing, so the teardown's end does not
    // reach the closed streams.
    m_disposed = true;
    m_sampler.stop();
    m_status.close();
    m_stats.close();
    m_failures.close();
}

} // namespace zm::vpn
