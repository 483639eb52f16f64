#include "features/connection/controller/connection_watchdog.h"

#include <utility>

namespace zm::connection {

void ConnectionWatchdog::arm(Clock& clock, Check tunnelCheck, Check networkCheck) {
    m_armed = true;
    m_tunnelTimer = clock.every(kTunnelCheck, std::move(tunnelCheck));
    m_networkTimer = clock.every(kNetworkCheck, std::move(networkCheck));
}

void ConnectionWatchdog::disarm() {
    m_armed = false;
    m_badTunnelSamples = 0;
    m_lastNetworkEpoch.reset();
    m_tunnelTimer.stop();
    m_networkTimer.stop();
}

bool ConnectionWatchdog::tunnelSampleCallsForRecovery(bool bad) {
    if (!bad) {
        m_badTunnelSamples = 0;
        return false;
    }
    if (++m_badTunnelSamples < 2)
        return false;
    m_badTunnelSamples = 0;
    return true;
}

bool ConnectionWatchdog::networkChanged(qint64 epoch) {
    const auto previous = std::exchange(m_lastNetworkEpoch, epoch);
    return previous && *previous != epoch;
}

} // namespace zm::connection
