#include "platform/vpn/contract/vpn_failure.h"

namespace zm::vpn {

VpnFailure::VpnFailure(QString code, const QString& message)
    : Error(message)
    , m_code(std::move(code)) {}

namespace failures {
namespace {
VpnFailure make(const char* code, const char* message) {
    return VpnFailure(QString::fromLatin1(code), QString::fromUtf8(message));
}
} // namespace

VpnFailure xrayMissing() {
    return make(failure_code::kXrayMissing, "安装不完整：缺少 Xray 组件，请重新安装");
}

VpnFailure permissionDenied() {
    return make(failure_code::kPermissionDenied, "请右键ZomelVPN图标，选择「以管理员身份运行」");
}

VpnFailure wireGuardMissing() {
    return make(failure_code::kWireGuardMissing, "这台电脑还没有安装 WireGuard 组件，请先安装后再连接");
}

VpnFailure profileExpired() {
    return make(failure_code::kProfileExpired, "连接资料已过期，请重新连接");
}

VpnFailure profileInvalid() {
    return make(failure_code::kProfileInvalid, "线路连接资料无效，请换一条线路或联系客服");
}

VpnFailure connectFailed() {
    return make(failure_code::kConnectFailed, "VPN 连接失败，请重试");
}

VpnFailure configDirUntrusted() {
    return make(failure_code::kConfigDirUntrusted,
                "配置目录的所有者或权限不安全，已拒绝写入私钥。请删除 %ProgramData%\\ZomelVPN "
                "文件夹后重试，或联系客服");
}

VpnFailure tunnelServiceStopped(const QString& stateWord) {
    return VpnFailure(
        QString::fromLatin1(failure_code::kTunnelServiceStopped),
        QStringLiteral("WireGuard 隧道服务已停止（") + stateWord +
            QStringLiteral("）。杀毒软件或防火墙可能拦截了网卡驱动，请把 WireGuard 加入白名单后重试"));
}

VpnFailure handshakeTimeout() {
    return make(failure_code::kHandshakeTimeout, "线路握手超时，请重试或更换线路");
}

VpnFailure networkUnavailable() {
    return make(failure_code::kNetworkUnavailable, "网络暂不可用，请检查网络后重试");
}

VpnFailure disconnectFailed() {
    return make(failure_code::kDisconnectFailed, "断开未获确认，请重试");
}

} // namespace failures

namespace engine_message {
QString onlyVerifiedWireGuard() {
    return QStringLiteral("只接受已验证的 WireGuard 配置");
}
QString onlyVerifiedEgress() {
    return QStringLiteral("只接受已验证的出口配置");
}
QString invalidVpnIdentity() {
    return QStringLiteral("VPN 身份无效");
}
QString invalidDevicePublicKey() {
    return QStringLiteral("VPN 设备公钥无效");
}
QString invalidWireGuardProfile() {
    return QStringLiteral("WireGuard 连接资料无效");
}
QString invalidEgressProfile() {
    return QStringLiteral("出口连接资料无效");
}
} // namespace engine_message

} // namespace zm::vpn
