/*
 * Runs the owner's step at once and then on a timer, and turns a tunnel dump into one Reading. An
 * attempt goes through begin() and then start(); the step is expected to call read(). Whether
 * m_confirmedAt is set decides if read() still looks for a handshake or reports traffic. Since the
 * sampler may be destroyed or the attempt replaced during a wait, both are checked again after
 * each wait in read() before any member is used.
 */
#include "platform/vpn/wireguard/handshake_sampler.h"

#include "core/async/detached.h"
#include "platform/vpn/contract/vpn_log.h"
#include "platform/vpn/wireguard/tunnel_dump.h"

#include <algorithm>
#include <cmath>

namespace zm::vpn {

namespace {

// 3000 bytes in 1.5 s give 2000. A counter that went backwards gives 0 instead of a negative rate,
// and so does an interval without length.
qint64 rate(qint64 now, qint64 before, double seconds) {
    if (seconds <= 0)
        return 0;
    return std::max<qint64>(0, std::llround(static_cast<double>(now - before) / seconds));
}

} // namespace

HandshakeSampler::HandshakeSampler(Clock& clock, TunnelService service, Step step)
    : m_clock(clock)
    , m_service(std::move(service))
    , m_step(std::move(step)) {}

// The byte counters need no reset, because the confirming sample overwrites them before a rate is
// computed.
void HandshakeSampler::begin() {
    m_attemptStartedMs = m_clock.monotonicMs();
    m_confirmedAt.reset();
    m_lastSampleMs.reset();
}

void HandshakeSampler::start(Attempt attempt) {
    m_timer = m_clock.every(kInterval, [this, attempt] { tick(attempt); });
    tick(attempt);
}

void HandshakeSampler::tick(const Attempt& attempt) {
    if (attempt.stale() || m_sampling)
        return;
    // Set before the start: if the run ends without waiting it clears the flag at once, and
    // setting it afterwards would block every later tick.
    m_sampling = true;
    startDetached(run(attempt), QStringLiteral("wireguard sample"));
}

Task<void> HandshakeSampler::run(Attempt attempt) {
    const auto alive = m_liveness.guard();
    // A copy, because the sampler and its m_step may be destroyed while the step is waiting.
    const Step step = m_step;
    if (!attempt.stale()) {
        try {
            co_await step(attempt);
        } catch (...) {
            // A dump that cannot be run is retried by the next tick.
            logSwallowed(lcWireGuard(), "sample", std::current_exception());
        }
    }
    if (alive.alive())
        m_sampling = false;
}

Task<HandshakeSampler::Reading> HandshakeSampler::read(Attempt attempt) {
    const auto alive = m_liveness.guard();
    const ProcessResult result = co_await m_service.dump();
    if (!alive.alive() || attempt.stale())
        co_return Reading{};
    const QDateTime now = m_clock.utcNow();
    const qint64 nowMs = m_clock.monotonicMs();
    const std::optional<TunnelDump> dump =
        result.exitCode == 0 ? parseDump(result.standardOutput) : std::optional<TunnelDump>();
    // Without a begin() this stays 0, so the handshake limit is never reached.
    const qint64 sinceStart = m_attemptStartedMs ? nowMs - *m_attemptStartedMs : 0;

    Reading reading;
    if (!m_confirmedAt) {
        // The attempt's start as the wall clock reads now: the tunnel stamps
        // its handshakes with the system time, also after a step of it.
        const qint64 startWallMs = now.toMSecsSinceEpoch() - sinceStart;
        // Handshakes are stamped in whole seconds, hence the second of slack: for a start at
        // 995400 ms, a handshake just after it may read 995, which is 995000 ms and still passes
        // the bound of 994400.
        if (dump && dump->handshake > 0 && dump->handshake * 1000 >= startWallMs - 1000) {
            m_confirmedAt = now;
            m_lastSampleMs = nowMs;
            m_lastRxBytes = dump->rx;
            m_lastTxBytes = dump->tx;
            reading.kind = Reading::Kind::confirmed;
            co_return reading;
        }
        const QString state = co_await m_service.state();
        if (!alive.alive() || attempt.stale())
            co_return reading;
        // A stopped service is reported even when the limit has passed too. Exactly 30000 ms is
        // not yet a timeout.
        if (state == QLatin1String("STOPPED")) {
            reading.kind = Reading::Kind::stopped;
            reading.serviceState = state;
        } else if (sinceStart > kHandshakeLimit.count()) {
            reading.kind = Reading::Kind::timedOut;
        }
        co_return reading;
    }

    // The last counters and their time stay as they are, so the next good dump averages its rates
    // over the whole gap.
    if (!dump)
        co_return reading;
    // Uses the measured time, not the nominal interval, so a late or skipped tick does not inflate
    // the rates.
    const double seconds = static_cast<double>(m_lastSampleMs ? nowMs - *m_lastSampleMs : 0) / 1000.0;
    const qint64 txRate = rate(dump->tx, m_lastTxBytes, seconds);
    const qint64 rxRate = rate(dump->rx, m_lastRxBytes, seconds);
    m_lastTxBytes = dump->tx;
    m_lastRxBytes = dump->rx;
    m_lastSampleMs = nowMs;
    reading.kind = Reading::Kind::stats;
    reading.stats = VpnStats{dump->tx, dump->rx, txRate, rxRate, m_confirmedAt->toUTC()};
    co_return reading;
}

} // namespace zm::vpn
