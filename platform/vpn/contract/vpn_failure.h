#pragma once

#include "core/errors/errors.h"

#include <QString>

namespace zm::vpn {

// A connection failure: an upper-case code and the Chinese sentence shown to
// the user unchanged. Thrown by engine calls and also emitted on the failure
// stream.
class VpnFailure : public Error {
public:
    VpnFailure(QString code, const QString& message);

    const QString& code() const noexcept { return m_code; }

    bool operator==(const VpnFailure& other) const {
        return m_code == other.m_code && message() == other.message();
    }

private:
    QString m_code;
};

// Codes the engines raise.
namespace failure_code {
inline constexpr char kXrayMissing[] = "XRAY_MISSING";
inline constexpr char kPermissionDenied[] = "PERMISSION_DENIED";
inline constexpr char kWireGuardMissing[] = "WIREGUARD_MISSING";
inline constexpr char kProfileExpired[] = "PROFILE_EXPIRED";
inline constexpr char kProfileInvalid[] = "PROFILE_INVALID";
inline constexpr char kConnectFailed[] = "CONNECT_FAILED";
inline constexpr char kConfigDirUntrusted[] = "CONFIG_DIR_UNTRUSTED";
inline constexpr char kTunnelServiceStopped[] = "TUNNEL_SERVICE_STOPPED";
inline constexpr char kHandshakeTimeout[] = "HANDSHAKE_TIMEOUT";
inline constexpr char kNetworkUnavailable[] = "NETWORK_UNAVAILABLE";
inline constexpr char kDisconnectFailed[] = "DISCONNECT_FAILED";
} // namespace failure_code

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
