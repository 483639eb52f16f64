/*
 * Gives each tunnel state its fixed text; without a default label in the switch, a compiler that
 * warns about unhandled enumerators can point out a state added later.
 */
#include "platform/vpn/contract/vpn_status.h"

namespace zm::vpn {

QString toString(VpnStatus status) {
    switch (status) {
    case VpnStatus::disconnected:
        return QStringLiteral("VpnStatus.disconnected");
    case VpnStatus::connecting:
        return QStringLiteral("VpnStatus.connecting");
    case VpnStatus::connected:
        return QStringLiteral("VpnStatus.connected");
    case VpnStatus::reconnecting:
        return QStringLiteral("VpnStatus.reconnecting");
    case VpnStatus::disconnecting:
        return QStringLiteral("VpnStatus.disconnecting");
    case VpnStatus::error:
        return QStringLiteral("VpnStatus.error");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("VpnStatus.unknown");
}

} // namespace zm::vpn
