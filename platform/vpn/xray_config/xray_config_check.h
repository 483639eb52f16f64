#pragma once

#include <QString>

namespace zm::vpn {

// Admits only a narrow shape of the service's Xray configuration: one TUN
// inbound, no listening sockets, no certificate checks turned off, no proxy
// chaining, bounded size and depth. Throws FormatError("出口连接资料无效").
void checkXrayServerConfig(const QString& text);

// The admitted document with the Windows settings of the TUN adapter
// (addresses, DNS, routes) written into its inbound, as compact JSON with
// every member in the order received; checked again before it is returned.
QString windowsRuntimeConfig(const QString& text);

// The TUN adapter's name of a patched document.
QString windowsRuntimeInterfaceName(const QString& text);

// A letter, then at most 31 letters, digits, underscores or hyphens. Also
// the rule for the adapter name of the statistics reader.
bool safeInterfaceName(const QString& text);

// The addresses the patch gives the adapter; the tunnel check binds to the
// first and the traffic guard lets DNS to the second through.
inline constexpr char kTunAdapterAddress[] = "172.19.0.1";
inline constexpr char kTunDnsAddress[] = "172.19.0.2";
inline constexpr char kDefaultTunName[] = "xray0";

} // namespace zm::vpn
