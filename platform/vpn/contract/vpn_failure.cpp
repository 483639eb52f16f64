/*
 * Gives each tunnel failure a code that programs can compare and a message for the user.
 * failureCodeText turns the code into the text that TunnelDiagnostic::of stores, while each
 * function in `failures` pairs one code with its Chinese message. The codes from authRequired to
 * vpnRevoked have no such function here, so a failure with one of them needs the constructor with
 * a message of its own. The texts in `engine_message` carry no code.
 */
#include "platform/vpn/contract/vpn_failure.h"

namespace zm::vpn {

// These texts leave the program as `error_code` in the diagnostic report, so changing one changes
// what the receiver gets, while renaming an enumerator does not.
QString failureCodeText(FailureCode code) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point at
    // a new code that has no text yet.
    switch (code) {
    case FailureCode::xrayMissing:
        return QStringLiteral("XRAY_MISSING");
    case FailureCode::permissionDenied:
        return QStringLiteral("PERMISSION_DENIED");
    case FailureCode::wireGuardMissing:
        return QStringLiteral("WIREGUARD_MISSING");
    case FailureCode::profileExpired:
        return QStringLiteral("PROFILE_EXPIRED");
    case FailureCode::profileInvalid:
        return QStringLiteral("PROFILE_INVALID");
    case FailureCode::connectFailed:
        return QStringLiteral("CONNECT_FAILED");
    case FailureCode::configDirUntrusted:
        return QStringLiteral("CONFIG_DIR_UNTRUSTED");
    case FailureCode::tunnelServiceStopped:
        return QStringLiteral("TUNNEL_SERVICE_STOPPED");
    case FailureCode::handshakeTimeout:
        return QStringLiteral("HANDSHAKE_TIMEOUT");
    case FailureCode::networkUnavailable:
        return QStringLiteral("NETWORK_UNAVAILABLE");
    case FailureCode::disconnectFailed:
        return QStringLiteral("DISCONNECT_FAILED");
    case FailureCode::authRequired:
        return QStringLiteral("AUTH_REQUIRED");
    case FailureCode::protocolUnsupported:
        return QStringLiteral("PROTOCOL_UNSUPPORTED");
    case FailureCode::engineUnavailable:
        return QStringLiteral("ENGINE_UNAVAILABLE");
    case FailureCode::noPlan:
        return QStringLiteral("NO_PLAN");
    case FailureCode::noLine:
        return QStringLiteral("NO_LINE");
    case FailureCode::tier:
        return QStringLiteral("TIER");
    case FailureCode::quotaExhausted:
        return QStringLiteral("QUOTA_EXHAUSTED");
    case FailureCode::accountDisabled:
        return QStringLiteral("ACCOUNT_DISABLED");
    case FailureCode::deviceLimit:
        return QStringLiteral("DEVICE_LIMIT");
    case FailureCode::addressPoolExhausted:
        return QStringLiteral("ADDRESS_POOL_EXHAUSTED");
    case FailureCode::requestFailed:
        return QStringLiteral("REQUEST_FAILED");
    case FailureCode::nodeUnavailable:
        return QStringLiteral("NODE_UNAVAILABLE");
    case FailureCode::connectTimeout:
        return QStringLiteral("CONNECT_TIMEOUT");
    case FailureCode::selectionChanged:
        return QStringLiteral("SELECTION_CHANGED");
    case FailureCode::vpnRevoked:
        return QStringLiteral("VPN_REVOKED");
    }
    // Reached only by a value outside the cases above, such as one cast from an integer; the
    // result is a null QString, which also counts as empty.
    return {};
}

VpnFailure::VpnFailure(FailureCode code, const QString& message)
    : Error(message)
    , m_code(code) {}

namespace failures {
namespace {
// The messages are Chinese, so the bytes must be decoded as UTF-8; this holds only while the
// compiler also stores narrow literals as UTF-8.
VpnFailure make(FailureCode code, const char* message) {
    return VpnFailure(code, QString::fromUtf8(message));
}
} // namespace

VpnFailure xrayMissing() {
    return make(FailureCode::xrayMissing, "安装不完整：缺少 Xray 组件，请重新安装");
}

VpnFailure permissionDenied() {
    return make(FailureCode::permissionDenied, "请右键ZomelVPN图标，选择「以管理员身份运行」");
}

VpnFailure wireGuardMissing() {
    return make(FailureCode::wireGuardMissing, "这台电脑还没有安装 WireGuard 组件，请先安装后再连接");
}

VpnFailure profileExpired() {
    return make(FailureCode::profileExpired, "连接资料已过期，请重新连接");
}

VpnFailure profileInvalid() {
    return make(FailureCode::profileInvalid, "线路连接资料无效，请换一条线路或联系客服");
}

VpnFailure connectFailed() {
    return make(FailureCode::connectFailed, "VPN 连接失败，请重试");
}

VpnFailure configDirUntrusted() {
    // The adjacent literals join into one text without a line break, and the doubled backslash
    // shows as a single one in the path.
    return make(FailureCode::configDirUntrusted,
                "配置目录的所有者或权限不安全，已拒绝写入私钥。请删除 %ProgramData%\\ZomelVPN "
                "文件夹后重试，或联系客服");
}

// Skips make() because the text has a part known only at run time. The word goes in unchanged
// between full-width brackets, so STOPPED reads （STOPPED）, and an empty word leaves an empty pair.
VpnFailure tunnelServiceStopped(const QString& stateWord) {
    return VpnFailure(
        FailureCode::tunnelServiceStopped,
        QStringLiteral("WireGuard 隧道服务已停止（") + stateWord +
            QStringLiteral("）。杀毒软件或防火墙可能拦截了网卡驱动，请把 WireGuard 加入白名单后重试"));
}

VpnFailure handshakeTimeout() {
    return make(FailureCode::handshakeTimeout, "线路握手超时，请重试或更换线路");
}

VpnFailure networkUnavailable() {
    return make(FailureCode::networkUnavailable, "网络暂不可用，请检查网络后重试");
}

VpnFailure disconnectFailed() {
    return make(FailureCode::disconnectFailed, "断开未获确认，请重试");
}

} // namespace failures

namespace engine_message {
QString onlyVerifiedWireGuard() {
    return QStringLiteral("只接受已验证的 WireGuard 配置");
}
QString onlyVerifiedEgress() {
    return QStringLiteral("只接受已验证的出口配置");
}
// RoadFormatCode has a value of the same name for this text and for the next one; code should tell
// those errors apart by that value, as the wording may change.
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
