#pragma once

#include "platform/vpn/profiles/wireguard_profile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zm::vpn {

// The DNS servers written for Windows: the IPv4 entries of the profile, at
// most four, in the profile's order. The tunnel's only address is an IPv4
// one, so a query to an IPv6 server would leave with an outside source
// address, which the peer drops; a profile with no IPv4 server is refused.
QStringList windowsDns(const QStringList& dns);

// The tunnel's configuration text, lines ending in a line feed. `endpoint`
// is used when its host is an IP literal, else the profile's own endpoint.
QString buildWireGuardConfig(const QString& endpoint, bool ipv6, const QString& privateKey,
                             const WireGuardProfile& profile);

// The file's bytes: UTF-8 with every line ending a carriage return and a
// line feed.
QByteArray wireGuardConfigBytes(const QString& text);

} // namespace zm::vpn
