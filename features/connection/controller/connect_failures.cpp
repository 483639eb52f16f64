/*
 * Turns an exception from the connect road into three separate decisions: the failure the user
 * sees, whether another line is worth trying, and what goes into the diagnostic report. Each
 * decision rethrows the exception pointer and sorts it by type, so the order of the handlers
 * matters and a null pointer must not be passed. Service errors go through one code table, which
 * both the shown failure and the retry decision use. The fixed failures, notices and messages at
 * the top supply texts for these and for the controller.
 */
#include "features/connection/controller/connect_failures.h"

#include "core/errors/errors.h"
#include "core/network/api/api_exception.h"
#include "core/network/http/transport_error.h"
#include "platform/vpn/contract/road_format_error.h"

#include <stdexcept>
#include <typeinfo>

namespace zm::connection {

using vpn::FailureCode;
using vpn::VpnFailure;

namespace controller_failure {
VpnFailure signInFirst() {
    return VpnFailure(FailureCode::authRequired, QStringLiteral("请先登录账户"));
}
VpnFailure protocolUnsupported() {
    return VpnFailure(FailureCode::protocolUnsupported,
                      QStringLiteral("当前版本支持 WireGuard，请在连接设置中选择自动或 WireGuard"));
}
VpnFailure engineUnavailable() {
    return VpnFailure(FailureCode::engineUnavailable, QStringLiteral("请先选择一条出口线路"));
}
VpnFailure noPlan() {
    return VpnFailure(FailureCode::noPlan, QStringLiteral("没有可用套餐，请先购买或兑换套餐"));
}
VpnFailure noLine() {
    return VpnFailure(FailureCode::noLine, QStringLiteral("暂时没有可用线路，请稍后刷新再试"));
}
VpnFailure permissionDenied() {
    return VpnFailure(FailureCode::permissionDenied, QStringLiteral("未获得连接权限"));
}
VpnFailure handshakeTimeout() {
    return VpnFailure(FailureCode::handshakeTimeout, QStringLiteral("线路握手超时，请重试或更换线路"));
}
VpnFailure selectionChanged() {
    return VpnFailure(FailureCode::selectionChanged, QStringLiteral("线路选择已变化，请重新连接"));
}
VpnFailure disconnectFailed() {
    return VpnFailure(FailureCode::disconnectFailed, QStringLiteral("断开未获确认，请重试"));
}
VpnFailure connectFailed() {
    return VpnFailure(FailureCode::connectFailed, QStringLiteral("连接失败，请重试"));
}
} // namespace controller_failure

namespace road_message {
QString choiceOrAccountChanged() {
    return QStringLiteral("连接选择或账户已变化");
}
QString lineChanged() {
    return QStringLiteral("线路状态已变化");
}
} // namespace road_message

namespace controller_notice {
QString held() {
    return QStringLiteral("已保护。流量已拦住，点「断开」才会恢复本地网络。");
}
QString protectionOff() {
    return QStringLiteral("断网保护没有打开");
}
QString vpnRevoked() {
    return QStringLiteral("VPN 已被系统或其他 VPN 应用接管，断网保护已失效");
}
QString switchedTo(const QString& lineName) {
    return QStringLiteral("已改连 ") + lineName;
}
QString replacingTimedOut(const QString& lineName) {
    return QStringLiteral("这条线路握手超时，正在换同一地区的") + lineName;
}
} // namespace controller_notice

// Codes not listed here, including later additions to the enum, count as worth another try,
// because the default answers false. A code that would meet every line alike has to be added by
// hand.
bool isTerminalCode(FailureCode failureCode) {
    switch (failureCode) {
    case FailureCode::vpnRevoked:
    case FailureCode::noPlan:
    case FailureCode::authRequired:
    case FailureCode::accountDisabled:
    case FailureCode::permissionDenied:
    case FailureCode::quotaExhausted:
    case FailureCode::deviceLimit:
        return true;
    default:
        return false;
    }
}

namespace {

bool isTimeout(const TransportError& error) {
    const auto kind = error.kind();
    return kind == TransportError::Kind::ConnectTimeout || kind == TransportError::Kind::SendTimeout ||
           kind == TransportError::Kind::ReceiveTimeout;
}

VpnFailure fromService(const ApiException& error) {
    const auto make = [](FailureCode failureCode, const QString& message) {
        return VpnFailure(failureCode, message);
    };
    switch (error.code()) {
    // The four codes share one failure; being authRequired it is terminal, so keepTryingLines
    // stops at the first such answer.
    case 40101:
    case 40103:
    case 40107:
    case 40108:
        return make(FailureCode::authRequired, QStringLiteral("登录或设备状态已变化，请重新登录"));
    case 40301:
        return controller_failure::noPlan();
    // Not terminal, unlike the missing plan above: another line may be open to the same plan, so
    // the fallback moves on.
    case 40302:
        return make(FailureCode::tier, QStringLiteral("当前套餐等级不能使用该线路"));
    case 40303:
        return make(FailureCode::quotaExhausted, QStringLiteral("流量已用完，请补充流量后重试"));
    case 40305:
        return make(FailureCode::accountDisabled, QStringLiteral("账户暂不可用，请联系客服"));
    case 40902:
        return make(FailureCode::deviceLimit,
                    !error.hasMessage() ? QStringLiteral("同时在线的设备已达上限，请先在其他设备断开后再试")
                                        : error.message());
    case 50304:
        return make(FailureCode::addressPoolExhausted, QStringLiteral("线路资源暂时不足，请稍后重试"));
    default:
        // An unlisted code becomes requestFailed, which is not terminal, so the next line is still
        // tried.
        return make(FailureCode::requestFailed,
                    !error.hasMessage() ? QStringLiteral("连接失败，请重试") : error.message());
    }
}

// A fault of the program itself rather than of the line or the service.
bool isProgramFault(std::exception_ptr error) {
    // Rethrowing is the way to get at the type behind an exception_ptr. std::range_error needs a
    // handler of its own, since it derives from std::runtime_error and not from std::logic_error.
    try {
        std::rethrow_exception(error);
    } catch (const StateError&) {
        return true;
    } catch (const std::logic_error&) { // invalid argument, out of range, domain, length
        return true;
    } catch (const std::range_error&) {
        return true;
    } catch (const std::bad_cast&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Whether a failure leaves the next line worth a try.
bool keepTryingAfter(const VpnFailure& failure) {
    // engineUnavailable is tested separately because isTerminalCode answers false for it: here it
    // ends the walk through the lines, while other callers of the terminal check do not see it as
    // final.
    return !isTerminalCode(failure.code()) && failure.code() != FailureCode::engineUnavailable;
}

} // namespace

// An AttemptAborted would fall into the last handler and read as a failed connect, so callers have
// to filter it with isAborted first, as failureStep does.
VpnFailure mapConnectError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const VpnFailure& failure) {
        return failure;
    } catch (const ApiException& service) {
        return fromService(service);
    } catch (const FormatError& format) {
        return VpnFailure(FailureCode::nodeUnavailable, format.message().isEmpty()
                                                            ? QStringLiteral("线路暂不可用，请刷新后重新选择")
                                                            : format.message());
    } catch (const TransportError& transport) {
        if (isTimeout(transport))
            return VpnFailure(FailureCode::connectTimeout, QStringLiteral("连接超时，请重试"));
        return controller_failure::connectFailed();
    } catch (...) {
        return controller_failure::connectFailed();
    }
}

QString stageFor(const VpnFailure& failure) {
    // The starting value covers every code without a case of its own, for example noLine.
    const char* stage = vpn::diagnostic_stage::kConnect;
    switch (failure.code()) {
    case FailureCode::handshakeTimeout:
        stage = vpn::diagnostic_stage::kHandshake;
        break;
    case FailureCode::tunnelServiceStopped:
        stage = vpn::diagnostic_stage::kService;
        break;
    case FailureCode::permissionDenied:
    case FailureCode::xrayMissing:
    case FailureCode::wireGuardMissing:
        stage = vpn::diagnostic_stage::kPrepare;
        break;
    case FailureCode::connectFailed:
        stage = vpn::diagnostic_stage::kInstall;
        break;
    default:
        break;
    }
    return QString::fromLatin1(stage);
}

bool keepTryingLines(std::exception_ptr error) {
    // Asked first because the last handler below answers true: a program fault left to it would be
    // repeated on line after line.
    if (isProgramFault(error))
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const VpnFailure& failure) {
        return keepTryingAfter(failure);
    } catch (const ApiException& service) {
        // The service's codes are mapped once; the failure they map to decides.
        return keepTryingAfter(fromService(service));
    } catch (const vpn::RoadFormatError&) {
        // A changed choice or account, or an identity every line would refuse.
        return false;
    } catch (const FormatError&) {
        return true;
    } catch (const TransportError& transport) {
        // A time-out may concern one line only; any other transport failure ends the fallback.
        return isTimeout(transport);
    } catch (...) {
        return true;
    }
}

std::optional<FailureReport> failureReport(std::exception_ptr error,
                                           const std::optional<vpn::TunnelDiagnostic>& diagnostic) {
    // The diagnostic's service state and log summary are copied before the error is looked at, so
    // they accompany every kind of error that is reported.
    FailureReport report;
    if (diagnostic) {
        report.serviceState = diagnostic->serviceState;
        report.logSummary = diagnostic->logSummary;
    }
    const QString connectStage = QString::fromLatin1(vpn::diagnostic_stage::kConnect);
    try {
        std::rethrow_exception(error);
    } catch (const VpnFailure& failure) {
        // Chosen field by field: a diagnostic with a stage but an empty errorCode gives its own
        // stage next to the code text of the failure.
        const auto pick = [](const QString& preferred, const QString& fallback) {
            return preferred.isEmpty() ? fallback : preferred;
        };
        report.errorCode =
            pick(diagnostic ? diagnostic->errorCode : QString(), vpn::failureCodeText(failure.code()));
        report.errorText = pick(diagnostic ? diagnostic->errorText : QString(), failure.message());
        report.stage = pick(diagnostic ? diagnostic->stage : QString(), stageFor(failure));
    } catch (const ApiException& service) {
        // The number is the service's own code, so 40302 is reported as HTTP_40302.
        report.errorCode = QStringLiteral("HTTP_%1").arg(service.code());
        report.errorText = service.message();
        report.stage = connectStage;
    } catch (const FormatError& format) {
        report.errorCode = vpn::failureCodeText(FailureCode::nodeUnavailable);
        report.errorText = format.message();
        report.stage = connectStage;
    } catch (...) {
        // Transport errors end here as well and so go unreported, as do program faults and
        // AttemptAborted.
        return std::nullopt;
    }
    return report;
}

} // namespace zm::connection
