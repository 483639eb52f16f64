#pragma once

#include "platform/vpn/contract/tunnel_diagnostic.h"
#include "platform/vpn/contract/vpn_failure.h"

#include <QString>

#include <exception>
#include <optional>

namespace zm::connection {

// The controller's own failures with their exact texts.
namespace controller_failure {
vpn::VpnFailure signInFirst();         // AUTH_REQUIRED "请先登录账户"
vpn::VpnFailure protocolUnsupported(); // PROTOCOL_UNSUPPORTED
vpn::VpnFailure engineUnavailable();   // ENGINE_UNAVAILABLE "请先选择一条出口线路"
vpn::VpnFailure noPlan();              // NO_PLAN
vpn::VpnFailure noLine();              // NO_LINE
vpn::VpnFailure permissionDenied();    // PERMISSION_DENIED "未获得连接权限"
vpn::VpnFailure handshakeTimeout();    // HANDSHAKE_TIMEOUT
vpn::VpnFailure selectionChanged();    // SELECTION_CHANGED
vpn::VpnFailure disconnectFailed();    // DISCONNECT_FAILED
vpn::VpnFailure connectFailed();       // CONNECT_FAILED "连接失败，请重试"
} // namespace controller_failure

// Messages of the format errors the connect road raises itself.
namespace road_message {
QString choiceOrAccountChanged(); // "连接选择或账户已变化"
QString lineChanged();            // "线路状态已变化"
} // namespace road_message

// The notices the controller shows.
namespace controller_notice {
QString held();          // "已保护。流量已拦住，点「断开」才会恢复本地网络。"
QString protectionOff(); // "断网保护没有打开"
QString vpnRevoked();    // "VPN 已被系统或其他 VPN 应用接管，断网保护已失效"
QString switchedTo(const QString& lineName);        // "已改连 " + name
QString replacingTimedOut(const QString& lineName); // handshake time-out, trying a same-area line
} // namespace controller_notice

// A failure code after which no recovery, replacement or further fallback
// line is tried.
bool isTerminalCode(vpn::FailureCode code);

// What the user sees for an error raised on the connect road.
vpn::VpnFailure mapConnectError(std::exception_ptr error);

// The report stage of a failure without a diagnostic stage.
QString stageFor(const vpn::VpnFailure& failure);

// Whether the probe fallback goes on to its next line after `error`.
bool keepTryingLines(std::exception_ptr error);

// The fields of the diagnostic report of a failed connect, before redaction;
// none for errors that are not reported.
struct FailureReport {
    QString errorCode;
    QString errorText;
    QString serviceState;
    QString logSummary;
    QString stage;
    bool operator==(const FailureReport&) const = default;
};
std::optional<FailureReport> failureReport(std::exception_ptr error,
                                           const std::optional<vpn::TunnelDiagnostic>& diagnostic);

} // namespace zm::connection
