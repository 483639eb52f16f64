#pragma once

#include "platform/vpn/host_pins/tunnel_host_memory.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

namespace zm::vpn {

// The host of a WireGuard endpoint "host:port" (an IPv6 host without its
// brackets), or none when the text is not such an endpoint.
std::optional<QString> wireGuardEndpointHost(const QString& endpoint);
// The endpoint with its host replaced by the address; unchanged when the text
// has no host or no port.
QString pinWireGuardEndpoint(const QString& endpoint, const QHostAddress& address);

// The host names (not IP literals) of the servers of an Xray configuration's
// proxy outbounds, without repeats, in order. Throws FormatError when the
// text is not JSON; a document that is not an object has none.
QStringList xrayProxyHosts(const QString& config);
// The configuration with the pins written in: each pinned host in "dns"
// "hosts" (an entry the server wrote stays), and its outbounds resolving
// through them ("UseIP"). Unchanged when nothing is pinned.
QString pinXrayHosts(const QString& config, const HostPins& pins);

} // namespace zm::vpn
