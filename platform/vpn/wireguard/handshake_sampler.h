#pragma once

#include "core/async/clock.h"
#include "core/async/guard.h"
#include "core/async/task.h"
#include "platform/vpn/contract/vpn_stats.h"
#include "platform/vpn/wireguard/tunnel_service.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace zm::vpn {

// Samples a WireGuard tunnel once a second: until a handshake newer than the
// attempt's start confirms it, then for its statistics. One sample runs at a
// time; a tick that finds one still running is skipped.
//
// Durations are measured on the monotonic clock, which a change of the
// system time does not move; the handshake times and `connectedAt` are
// wall-clock times.
class HandshakeSampler {
public:
    static constexpr Millis kInterval{1000};
    static constexpr Millis kHandshakeLimit{30000};

    using Attempt = Liveness::Guard;
    // What the owner does with one sample of the attempt, usually by `read`.
    using Step = std::function<Task<void>(Attempt)>;

    // What one reading found.
    struct Reading {
        enum class Kind {
            none,      // nothing to report, or the attempt went stale
            confirmed, // the first fresh handshake
            stats,     // the counters of a confirmed tunnel
            stopped,   // no handshake yet, and the service has stopped
            timedOut,  // no handshake within the limit
        };
        Kind kind = Kind::none;
        VpnStats stats;       // of `stats`
        QString serviceState; // of `stopped`
    };

    HandshakeSampler(Clock& clock, TunnelService service, Step step);

    // A new attempt: its handshake window starts now, nothing is confirmed.
    void begin();
    // The tunnel is gone.
    void forget() { m_confirmedAt.reset(); }
    bool confirmed() const { return m_confirmedAt.has_value(); }

    // Runs the step now and then every interval while `attempt` is current.
    void start(Attempt attempt);
    void stop() { m_timer.stop(); }

    // The tunnel's dump, and while nothing is confirmed the service state.
    Task<Reading> read(Attempt attempt);

private:
    void tick(const Attempt& attempt);
    Task<void> run(Attempt attempt);

    Clock& m_clock;
    TunnelService m_service;
    Step m_step;
    Timer m_timer;
    bool m_sampling = false;
    std::optional<qint64> m_attemptStartedMs;
    std::optional<QDateTime> m_confirmedAt;
    qint64 m_lastRxBytes = 0;
    qint64 m_lastTxBytes = 0;
    std::optional<qint64> m_lastSampleMs;
    Liveness m_liveness;
};

} // namespace zm::vpn
