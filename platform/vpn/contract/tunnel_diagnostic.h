#pragma once

#include "core/json/json.h"
#include "platform/vpn/contract/vpn_failure.h"

#include <QString>

namespace zm::vpn {

// Where and how the last attempt to bring a tunnel up failed. Every log text
// in it has passed redactTunnelText.
struct TunnelDiagnostic {
    QString stage; // "prepare", "install", "service", "handshake" (the controller adds "connect")
    QString errorCode;
    QString errorText;
    QString serviceState;
    QString logSummary;

    // The diagnostic of `failure` at `stage`: its code and its message.
    static TunnelDiagnostic of(const char* stage, const VpnFailure& failure, QString serviceState = {},
                               QString logSummary = {});

    bool operator==(const TunnelDiagnostic&) const = default;

    // The report sent to the service: "stage", "error_code", "error_text",
    // "service_state", "log_summary", in this order, all texts.
    json::Json reportBody() const;
};

namespace diagnostic_stage {
inline constexpr char kPrepare[] = "prepare";
inline constexpr char kInstall[] = "install";
inline constexpr char kService[] = "service";
inline constexpr char kHandshake[] = "handshake";
inline constexpr char kConnect[] = "connect";
} // namespace diagnostic_stage

} // namespace zm::vpn
