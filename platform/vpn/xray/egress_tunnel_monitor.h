#pragma once

#include "core/async/clock.h"
#include "core/async/guard.h"
#include "core/async/task.h"
#include "platform/vpn/contract/vpn_stats.h"
#include "platform/vpn/os/adapter_stats.h"
#include "platform/vpn/os/tunnel_check.h"
#include "platform/vpn/xray/periodic_sample_ticker.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zm::vpn {

// Watches an egress tunnel through its adapter, one sample a second: until
// an HTTPS check through the adapter confirms the tunnel (the first check
// window is 25 seconds), then re-checks it every 20th sample and reads the
// adapter's counters in between.
class EgressTunnelMonitor {
public:
    struct Seams {
        std::shared_ptr<Clock> clock;
        std::shared_ptr<TunnelCheck> tunnelCheck;
        // The adapter's counters, or none; never throws.
        std::function<Task<std::optional<AdapterStats>>(QString adapter)> adapterStats;
    };

    // What one sample found.
    struct Sample {
        enum class Kind {
            none,      // nothing to report, or the sample went stale
            confirmed, // the first check passed
            lost,      // a re-check failed: a new first check window starts
            timedOut,  // no check passed within the first check window
            stats,     // the counters of a confirmed tunnel
        };
        Kind kind = Kind::none;
        VpnStats stats; // of `stats`
    };

    // True once the result of a sample must be dropped; read after every
    // await. The owner's attempt, its mode and its process.
    using Stale = std::function<bool()>;
    using Step = std::function<Task<void>()>;

    explicit EgressTunnelMonitor(Seams seams);
    EgressTunnelMonitor(const EgressTunnelMonitor&) = delete;
    EgressTunnelMonitor& operator=(const EgressTunnelMonitor&) = delete;

    // A new tunnel through the adapter: its first check window starts now.
    void begin(QString interfaceName);
    // The tunnel is gone: the next one needs a first check again.
    void forget() { m_tunnelUpAt.reset(); }

    // Calls `tick` every second, until stopped.
    void start(std::function<void()> tick) { m_ticker.start(std::move(tick)); }
    void stop() { m_ticker.stop(); }

    // Runs `step` (one sample, and what the owner makes of it) unless one
    // runs already: samples never overlap.
    Task<void> exclusive(Step step);
    Task<Sample> sample(Stale stale);

    // The HTTPS check through the adapter; false when it fails or throws.
    Task<bool> check();
    // How long a passing check took, or none when it failed or took longer
    // than 15 seconds.
    Task<std::optional<qint64>> timedCheck();

private:
    Seams m_seams;
    PeriodicSampleTicker m_ticker;
    bool m_sampling = false;
    std::optional<qint64> m_attemptStartedAt; // monotonic: start of the check window
    std::optional<QDateTime> m_tunnelUpAt;    // UTC: the check that confirmed the tunnel
    std::optional<QString> m_interfaceName;
    int m_sampleCount = 0;
    qint64 m_lastRxBytes = 0;
    qint64 m_lastTxBytes = 0;
    std::optional<qint64> m_lastSampleAt; // monotonic
    Liveness m_liveness;
};

// Bytes per second over `intervalMs`, to the nearest integer; 0 below one
// byte or one millisecond.
qint64 tunnelSpeed(qint64 bytes, qint64 intervalMs);

} // namespace zm::vpn
