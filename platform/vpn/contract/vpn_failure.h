#pragma once

#include "core/errors/errors.h"

#include <QString>

namespace zm::vpn {

// Every code a connection failure carries. Reports to the service and logs
// spell it with failureCodeText.
enum class FailureCode {
    // Raised by the engines.
    xrayMissing,
    permissionDenied,
    wireGuardMissing,
    profileExpired,
    profileInvalid,
    connectFailed,
    configDirUntrusted,
    tunnelServiceStopped,
    handshakeTimeout,
    networkUnavailable,
    disconnectFailed,
    // Raised or published by the connection controller.
    authRequired,
    protocolUnsupported,
    engineUnavailable,
    noPlan,
    noLine,
    tier,
    quotaExhausted,
    accountDisabled,
    deviceLimit,
    addressPoolExhausted,
    requestFailed, // a refusal of the service of no known code, with the service's own message
    nodeUnavailable,
    connectTimeout,
    selectionChanged,
    vpnRevoked,
};

// The upper-case text of a code, such as "NO_PLAN".
QString failureCodeText(FailureCode code);

// A connection failure: its code and the Chinese sentence shown to the user
// unchanged. Thrown by engine calls and also emitted on the failure stream.
class VpnFailure : public Error {
public:
    VpnFailure(FailureCode code, const QString& message);

    FailureCode code() const noexcept { return m_code; }

    bool operator==(const VpnFailure& other) const {
        return m_code == other.m_code && message() == other.message();
    }

private:
    FailureCode m_code;
};

// The engines' failures with their exact texts. The installer failures of the
// WireGuard engine carry texts of their own and are built there.
namespace failures {
VpnFailure xrayMissing();
VpnFailure permissionDenied();
VpnFailure wireGuardMissing();
VpnFailure profileExpired();
VpnFailure profileInvalid();
VpnFailure connectFailed();
VpnFailure configDirUntrusted();
// `stateWord` is the tunnel service's state, such as "STOPPED".
VpnFailure tunnelServiceStopped(const QString& stateWord);
VpnFailure handshakeTimeout();
VpnFailure networkUnavailable();
VpnFailure disconnectFailed();
} // namespace failures

// Messages of the format errors (not VpnFailure) that `connect` and
// `publicKey` throw.
namespace engine_message {
QString onlyVerifiedWireGuard();   // "只接受已验证的 WireGuard 配置"
QString onlyVerifiedEgress();      // "只接受已验证的出口配置"
QString invalidVpnIdentity();      // "VPN 身份无效"
QString invalidDevicePublicKey();  // "VPN 设备公钥无效"
QString invalidWireGuardProfile(); // "WireGuard 连接资料无效": every refusal of a WireGuard answer
QString invalidEgressProfile(); // "出口连接资料无效": every refusal of an egress answer or Xray document
} // namespace engine_message

} // namespace zm::vpn
