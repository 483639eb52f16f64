#pragma once

#include <QDateTime>

namespace zm::vpn {

// One traffic sample of a confirmed tunnel.
struct VpnStats {
    qint64 txBytes = 0; // the tunnel's own cumulative counters
    qint64 rxBytes = 0;
    qint64 txRate = 0; // bytes per second since the previous sample, never negative
    qint64 rxRate = 0;
    QDateTime connectedAt; // UTC; when the tunnel was confirmed

    bool operator==(const VpnStats&) const = default;
};

} // namespace zm::vpn
