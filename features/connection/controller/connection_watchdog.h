#pragma once

#include "core/async/clock.h"

#include <functional>
#include <optional>

namespace zm::connection {

// Watches a live tunnel: a tunnel check every 20 s and a look at the
// network every 4 s while armed. The owner runs each check and hands the
// watchdog what it saw; the watchdog says when that calls for a recovery.
class ConnectionWatchdog {
public:
    static constexpr Millis kTunnelCheck = std::chrono::seconds(20);
    static constexpr Millis kNetworkCheck = std::chrono::seconds(4);

    using Check = std::function<void()>;

    // Starts both checks on `clock`.
    void arm(Clock& clock, Check tunnelCheck, Check networkCheck);
    // Stops both checks and forgets what they saw.
    void disarm();
    bool armed() const { return m_armed; }

    // Counts one tunnel sample. True on the second bad one in a row, after
    // which the count starts over; a good one resets it.
    bool tunnelSampleCallsForRecovery(bool bad);
    // Notes the network's epoch. True when it differs from the one noted
    // before.
    bool networkChanged(qint64 epoch);

    // A tunnel that came up starts the counts over.
    void forgetTunnelSamples() { m_badTunnelSamples = 0; }
    void forgetNetwork() { m_lastNetworkEpoch.reset(); }

private:
    bool m_armed = false;
    int m_badTunnelSamples = 0;
    std::optional<qint64> m_lastNetworkEpoch;
    Timer m_tunnelTimer;
    Timer m_networkTimer;
};

} // namespace zm::connection
