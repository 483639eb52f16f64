#pragma once

#include <QString>

#include <optional>

namespace zm::vpn {

// The first peer of `wg.exe show <tunnel> dump`.
struct TunnelDump {
    qint64 handshake = 0; // seconds since 1970 UTC of the latest handshake; 0 when none
    qint64 rx = 0;        // bytes received from the peer
    qint64 tx = 0;        // bytes sent to the peer

    bool operator==(const TunnelDump&) const = default;
};

// The interface line comes first, then one tab-separated line per peer;
// none when the text holds no peer or its fields are not readable.
std::optional<TunnelDump> parseDump(const QString& text);

} // namespace zm::vpn
