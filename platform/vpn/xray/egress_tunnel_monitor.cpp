/*
 * Decides what each sample of an egress tunnel means and turns adapter counters into speeds. The
 * owner calls begin for a new adapter and runs each sample through exclusive. Whether m_tunnelUpAt
 * is set selects the phase: a first check while it is empty, counting, re-checks and counter
 * readings afterwards. Windows and intervals use monotonic time; the confirmation time is UTC.
 */
#include "platform/vpn/xray/egress_tunnel_monitor.h"

#include "platform/vpn/contract/vpn_log.h"

#include <cmath>

namespace zm::vpn {

namespace {

constexpr qint64 kFirstCheckLimitMs = 25'000;
constexpr int kRecheckEvery = 20;
constexpr qint64 kMaxTunnelProbeMs = 15'000;

} // namespace

qint64 tunnelSpeed(qint64 bytes, qint64 intervalMs) {
    // A counter that went backwards gives a negative difference, which is reported as no traffic.
    if (intervalMs < 1 || bytes < 1)
        return 0;
    // Floating point keeps the multiplication by 1000 from overflowing the integer type; 2000
    // bytes in 1500 ms give 1333.
    return static_cast<qint64>(
        std::llround(static_cast<long double>(bytes) * 1000.0L / static_cast<long double>(intervalMs)));
}

// The ticker takes its clock from m_seams, so m_seams must stay declared before m_ticker.
EgressTunnelMonitor::EgressTunnelMonitor(Seams seams)
    : m_seams(std::move(seams))
    , m_ticker(*m_seams.clock) {}

void EgressTunnelMonitor::begin(QString interfaceName) {
    m_attemptStartedAt = m_seams.clock->monotonicMs();
    m_tunnelUpAt.reset();
    m_lastSampleAt.reset();
    m_interfaceName = std::move(interfaceName);
    m_sampleCount = 0;
    m_lastRxBytes = 0;
    m_lastTxBytes = 0;
}

Task<void> EgressTunnelMonitor::exclusive(Step step) {
    if (m_sampling)
        co_return;
    m_sampling = true;
    const auto alive = m_liveness.guard();
    // The error is kept until the flag is cleared; otherwise one failed step would block all later
    // samples.
    std::exception_ptr error;
    try {
        co_await step();
    } catch (...) {
        error = std::current_exception();
    }
    // The step may have ended with the monitor destroyed, and then the flag may no longer be
    // written.
    if (alive.alive())
        m_sampling = false;
    if (error)
        std::rethrow_exception(error);
}

Task<bool> EgressTunnelMonitor::check() {
    // The local copy keeps the check alive during the await, even if the monitor goes.
    const auto check = m_seams.tunnelCheck;
    try {
        co_return co_await check->probe();
    } catch (...) {
        logSwallowed(lcXray(), "tunnel check", std::current_exception());
    }
    co_return false;
}

Task<std::optional<qint64>> EgressTunnelMonitor::timedCheck() {
    const auto clock = m_seams.clock;
    const qint64 started = clock->monotonicMs();
    const bool ok = co_await check();
    const qint64 elapsed = clock->monotonicMs() - started;
    if (ok && elapsed >= 0 && elapsed <= kMaxTunnelProbeMs)
        co_return elapsed;
    co_return std::nullopt;
}

Task<EgressTunnelMonitor::Sample> EgressTunnelMonitor::sample(Stale stale) {
    const auto alive = m_liveness.guard();
    Clock& clock = *m_seams.clock;
    // Once this is true the monitor may be destroyed, so its members must not be read or written.
    const auto gone = [&] { return !alive.alive() || stale(); };
    Sample result;

    if (!m_tunnelUpAt) {
        const bool ok = co_await check();
        if (gone())
            co_return result;
        if (ok) {
            m_tunnelUpAt = clock.utcNow();
            m_sampleCount = 0;
            // With no earlier sample the first reading reports zero speeds, instead of a
            // difference from counters saved before this confirmation.
            m_lastSampleAt.reset();
            result.kind = Sample::Kind::confirmed;
            co_return result;
        }
        const qint64 now = clock.monotonicMs();
        // The limit is looked at only after a failed check, so a late pass still confirms. With a
        // start at 10000, a failure at 34999 reports nothing and one at 35000 times out.
        if (now - m_attemptStartedAt.value_or(now) >= kFirstCheckLimitMs)
            result.kind = Sample::Kind::timedOut;
        co_return result;
    }

    ++m_sampleCount;
    // Samples 20, 40 and so on check first; a pass goes on to read the counters in the same
    // sample.
    if (m_sampleCount % kRecheckEvery == 0) {
        const bool ok = co_await check();
        if (gone())
            co_return result;
        if (!ok) {
            // Clearing this sends the next sample back to the first-check branch, with a full
            // window from now.
            m_tunnelUpAt.reset();
            m_attemptStartedAt = clock.monotonicMs();
            m_sampleCount = 0;
            result.kind = Sample::Kind::lost;
            co_return result;
        }
    }

    if (!m_interfaceName)
        co_return result;
    const auto readStats = m_seams.adapterStats;
    std::optional<AdapterStats> reading;
    try {
        reading = co_await readStats(*m_interfaceName);
    } catch (...) {
        logSwallowed(lcXray(), "adapter statistics", std::current_exception());
        reading.reset();
    }
    // The confirmation is tested again because forget may have cleared it during the read, and it
    // is dereferenced below.
    if (gone() || !reading || !m_tunnelUpAt)
        co_return result;
    const qint64 now = clock.monotonicMs();
    qint64 txRate = 0;
    qint64 rxRate = 0;
    // A rise from 1000 to 4000 bytes between 5000 and 6500 ms gives 2000 bytes per second.
    if (m_lastSampleAt) {
        txRate = tunnelSpeed(reading->tx - m_lastTxBytes, now - *m_lastSampleAt);
        rxRate = tunnelSpeed(reading->rx - m_lastRxBytes, now - *m_lastSampleAt);
    }
    m_lastTxBytes = reading->tx;
    m_lastRxBytes = reading->rx;
    m_lastSampleAt = now;
    result.kind = Sample::Kind::stats;
    result.stats = VpnStats{reading->tx, reading->rx, txRate, rxRate, m_tunnelUpAt->toUTC()};
    co_return result;
}

} // namespace zm::vpn
