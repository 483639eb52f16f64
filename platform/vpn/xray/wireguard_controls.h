#pragma once

#include "core/async/task.h"

#include <QString>

#include <functional>
#include <optional>

namespace zm::vpn {

// What the Xray engine needs of the WireGuard engine it wraps, beyond the
// VpnEngine contract.
class WireGuardControls {
public:
    virtual ~WireGuardControls() = default;

    // An endpoint "host:port" that the next connect uses in place of the
    // profile's; that connect takes it and clears it. None: the profile's.
    virtual void setEndpointOverride(std::optional<QString> endpoint) = 0;
    // Awaited before the engine tears a failed tunnel down (service lost, no
    // handshake in time); its errors are ignored. An empty hook removes it.
    virtual void setOnServiceLoss(std::function<Task<void>()> hook) = 0;
    // Seconds since the last handshake of a confirmed tunnel; none when
    // unconfirmed, unreadable or disposed.
    virtual Task<std::optional<qint64>> handshakeAgeSeconds() = 0;
    // Forgets the diagnostic of the last failed attempt.
    virtual void clearTunnelDiagnostic() = 0;
};

} // namespace zm::vpn
