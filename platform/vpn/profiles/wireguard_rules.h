#pragma once

#include <QString>

// Rules of the WireGuard profile that the library shares internally.
namespace zm::vpn::detail {

// Four decimal parts below 256, without leading zeros.
bool ipv4(const QString& text);
// An IP literal usable as DNS server or host: IPv4 with a first octet from
// 1 to 223, or an IPv6 text that is not multicast and not all zero.
bool ip(const QString& text);
// A private IPv4 address with "/32".
bool interfaceAddress(const QString& text);
// host ":" port, the host a valid VPN host, an IPv6 host in brackets.
bool endpoint(const QString& text);

} // namespace zm::vpn::detail
