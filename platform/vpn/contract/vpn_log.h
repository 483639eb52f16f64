#pragma once

#include <QLoggingCategory>

#include <exception>

namespace zm::vpn {

// The engines' logging categories. Their debug messages are off unless
// enabled (QT_LOGGING_RULES="zm.vpn.*.debug=true"); what they say never holds
// a key, a token or a profile.
Q_DECLARE_LOGGING_CATEGORY(lcWireGuard) // "zm.vpn.wireguard"
Q_DECLARE_LOGGING_CATEGORY(lcXray)      // "zm.vpn.xray"
Q_DECLARE_LOGGING_CATEGORY(lcTools)     // "zm.vpn.tools": the Windows tools the engines run

// Leaves a trace of an error that `step` swallowed on purpose: the error's
// type and its redacted text form.
void logSwallowed(const QLoggingCategory& category, const char* step, std::exception_ptr error);

} // namespace zm::vpn
