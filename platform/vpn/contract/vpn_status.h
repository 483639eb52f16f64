#pragma once

#include <QString>

namespace zm::vpn {

// States of a tunnel, in this order. Compared by identity only; never stored
// or sent.
enum class VpnStatus {
    disconnected,
    connecting,
    connected,
    reconnecting,
    disconnecting,
    error,
};

// "VpnStatus.connected" and so on.
QString toString(VpnStatus status);

} // namespace zm::vpn
