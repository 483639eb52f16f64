#include "platform/vpn/contract/vpn_log.h"

#include "core/errors/errors.h"
#include "platform/vpn/contract/redact_tunnel_text.h"

namespace zm::vpn {

Q_LOGGING_CATEGORY(lcWireGuard, "zm.vpn.wireguard", QtInfoMsg)
Q_LOGGING_CATEGORY(lcXray, "zm.vpn.xray", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTools, "zm.vpn.tools", QtInfoMsg)

void logSwallowed(const QLoggingCategory& category, const char* step, std::exception_ptr error) {
    if (!category.isDebugEnabled())
        return;
    // Error texts keep secrets out by design; the redaction also catches
    // what a tool or a library put into one.
    qCDebug(category).noquote() << step << "ignored" << exceptionTypeName(error) + QStringLiteral(":")
                                << redactTunnelText(exceptionText(error));
}

} // namespace zm::vpn
