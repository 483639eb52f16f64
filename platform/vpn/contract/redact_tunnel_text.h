#pragma once

#include <QString>

namespace zm::vpn {

// Hides WireGuard keys and private-key values in a log text and keeps only
// its last 40 lines and last 3,500 characters, so it can be stored and sent.
QString redactTunnelText(const QString& text);

} // namespace zm::vpn
