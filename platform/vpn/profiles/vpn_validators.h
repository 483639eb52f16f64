#pragma once

#include <QString>

namespace zm::vpn {

// Account number ":" device id, each 1 to 64 of A-Z a-z 0-9 _ -.
bool validVpnIdentity(const QString& text);
// Any WireGuard key, public or private: 44 characters of standard padded
// base64 that decode to 32 bytes, not all zero, and encode back to the text.
bool validWireGuardPublicKey(const QString& value);
// A usable IP literal (as for a DNS server) or a dotted host name.
bool validVpnHost(const QString& text);
// Any IPv4 (dotted quad, no leading zeros) or IPv6 address literal, as
// opposed to a host name that needs a lookup.
bool isIpLiteral(const QString& text);
// Digits without sign, blanks or leading zero, from 1 to 9223372036854775807.
bool isCanonicalPositiveDecimal(const QString& text);

} // namespace zm::vpn
