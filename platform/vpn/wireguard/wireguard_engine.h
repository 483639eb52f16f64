#pragma once

#include "core/async/task.h"
#include "platform/vpn/contract/vpn_engine.h"

#include <QString>

#include <functional>
#include <optional>

namespace zm::vpn {

// A VpnEngine for WireGuard lines, with what the engine that wraps it needs
// beyond the contract.
class WireGuardEngine : public VpnEngine {
public:
    using ServiceLossHook = std::function<Task<void>()>;

    // Awaited when a tunnel fails before its handshake, before it is torn
    // down; its errors are ignored.
    virtual void setOnServiceLoss(ServiceLossHook hook) = 0;
    // An endpoint "host:port" that the next `connect` uses instead of the
    // profile's; that connect takes it and clears it.
    virtual void setEndpointOverride(std::optional<QString> endpoint) = 0;
    // Seconds since the latest handshake of the confirmed tunnel; none when
    // there is none or it cannot be read.
    virtual Task<std::optional<qint64>> handshakeAgeSeconds() = 0;
    virtual void clearTunnelDiagnostic() = 0;
};

} // namespace zm::vpn
