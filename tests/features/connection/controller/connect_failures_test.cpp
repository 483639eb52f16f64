// What the user sees, what the service is told and whether the fallback
// goes on, for each kind of error on the connect road.

#include "core/errors/errors.h"
#include "core/network/api/api_exception.h"
#include "core/network/http/transport_error.h"
#include "features/connection/controller/connect_failures.h"
#include "platform/vpn/contract/road_format_error.h"
#include "tests/support/vpn/fake_vpn_engine.h"

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::connection;
using vpn::FailureCode;
using vpn::VpnFailure;

namespace {

// Wraps the error without throwing it, so that tables can hold errors of different types side by
// side. The default text stands for the service's own message and shows up in a result only where
// the mapping keeps it.
std::exception_ptr service(int code, const QString& message = QStringLiteral("服务说明")) {
    return std::make_exception_ptr(ApiException(code, message));
}
std::exception_ptr transport(TransportError::Kind kind) {
    return std::make_exception_ptr(TransportError(kind, QStringLiteral("x")));
}
std::exception_ptr format(const QString& message) {
    return std::make_exception_ptr(FormatError(message));
}
// Carries a code beside its text, unlike the plain FormatError above, and the decision about the
// next line goes by that code.
std::exception_ptr road(vpn::RoadFormatCode code, const QString& message) {
    return std::make_exception_ptr(vpn::RoadFormatError(code, message));
}

} // namespace

// Every kind of error ends as a failure code and a text for the user. Most service refusals get a
// fixed text of the app. For 40902 and 50001 the service's own message is kept, and the fixed one
// steps in only when that is empty; a FormatError is treated the same way.
TEST(ConnectFailures, MappedForTheUser) {
    struct Case {
        std::exception_ptr error;
        FailureCode code;
        QString message;
    };
    // Shared by the four codes that ask for a new login.
    const QString reLogin = QStringLiteral("登录或设备状态已变化，请重新登录");
    const Case cases[] = {
        {std::make_exception_ptr(vpn::failures::handshakeTimeout()), FailureCode::handshakeTimeout,
         QStringLiteral("线路握手超时，请重试或更换线路")},
        {service(40101), FailureCode::authRequired, reLogin},
        {service(40103), FailureCode::authRequired, reLogin},
        {service(40107), FailureCode::authRequired, reLogin},
        {service(40108), FailureCode::authRequired, reLogin},
        {service(40301), FailureCode::noPlan, QStringLiteral("没有可用套餐，请先购买或兑换套餐")},
        {service(40302), FailureCode::tier, QStringLiteral("当前套餐等级不能使用该线路")},
        {service(40303), FailureCode::quotaExhausted, QStringLiteral("流量已用完，请补充流量后重试")},
        {service(40305), FailureCode::accountDisabled, QStringLiteral("账户暂不可用，请联系客服")},
        {service(40902), FailureCode::deviceLimit, QStringLiteral("服务说明")},
        {service(40902, {}), FailureCode::deviceLimit,
         QStringLiteral("同时在线的设备已达上限，请先在其他设备断开后再试")},
        {service(50304), FailureCode::addressPoolExhausted, QStringLiteral("线路资源暂时不足，请稍后重试")},
        {service(50001), FailureCode::requestFailed, QStringLiteral("服务说明")},
        {service(50001, {}), FailureCode::requestFailed, QStringLiteral("连接失败，请重试")},
        {format(QStringLiteral("线路状态已变化")), FailureCode::nodeUnavailable,
         QStringLiteral("线路状态已变化")},
        {format({}), FailureCode::nodeUnavailable, QStringLiteral("线路暂不可用，请刷新后重新选择")},
        {transport(TransportError::Kind::ConnectTimeout), FailureCode::connectTimeout,
         QStringLiteral("连接超时，请重试")},
        {transport(TransportError::Kind::SendTimeout), FailureCode::connectTimeout,
         QStringLiteral("连接超时，请重试")},
        {transport(TransportError::Kind::ReceiveTimeout), FailureCode::connectTimeout,
         QStringLiteral("连接超时，请重试")},
        {transport(TransportError::Kind::Tls), FailureCode::connectFailed,
         QStringLiteral("连接失败，请重试")},
        {std::make_exception_ptr(std::runtime_error("x")), FailureCode::connectFailed,
         QStringLiteral("连接失败，请重试")},
    };
    for (const auto& c : cases) {
        const VpnFailure failure = mapConnectError(c.error);
        // An exception pointer prints nothing useful, so its text is added to show which row
        // failed.
        EXPECT_EQ(failure.code(), c.code) << exceptionText(c.error).toStdString();
        EXPECT_EQ(failure.message(), c.message) << exceptionText(c.error).toStdString();
    }
}

// The answer is no where another line would fail in the same way: errors in the program, a lost
// login, a missing plan, a used-up quota or a device limit. It is yes where the cause may lie with
// this line. So 40302 goes on, since another line may be open to the user's tier, while 40301
// stops. Transport errors are split as well: a receive time-out goes on, a refused connection does
// not.
TEST(ConnectFailures, WhetherTheFallbackTriesTheNextLine) {
    struct Case {
        std::exception_ptr error;
        bool next;
    };
    const Case cases[] = {
        {std::make_exception_ptr(StateError(QStringLiteral("wiring"))), false},
        {std::make_exception_ptr(std::invalid_argument("x")), false},
        {std::make_exception_ptr(std::out_of_range("x")), false},
        {std::make_exception_ptr(VpnFailure(FailureCode::noPlan, QStringLiteral("x"))), false},
        {std::make_exception_ptr(VpnFailure(FailureCode::vpnRevoked, QStringLiteral("x"))), false},
        {std::make_exception_ptr(VpnFailure(FailureCode::engineUnavailable, QStringLiteral("x"))), false},
        {std::make_exception_ptr(vpn::failures::handshakeTimeout()), true},
        {service(40101), false},
        {service(40103), false},
        {service(40107), false},
        {service(40108), false},
        {service(40301), false},
        {service(40303), false},
        {service(40305), false},
        {service(40902), false},
        {service(40302), true},
        {service(50304), true},
        {road(vpn::RoadFormatCode::choiceOrAccountChanged, QStringLiteral("连接选择或账户已变化")), false},
        {road(vpn::RoadFormatCode::invalidVpnIdentity, QStringLiteral("VPN 身份无效")), false},
        {road(vpn::RoadFormatCode::invalidDevicePublicKey, QStringLiteral("VPN 设备公钥无效")), false},
        // The code decides, whatever the text says.
        {road(vpn::RoadFormatCode::invalidVpnIdentity, QStringLiteral("reworded")), false},
        {format(QStringLiteral("WireGuard 连接资料无效")), true},
        {transport(TransportError::Kind::ReceiveTimeout), true},
        {transport(TransportError::Kind::Refused), false},
        {std::make_exception_ptr(std::runtime_error("x")), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keepTryingLines(c.error), c.next) << describeException(c.error).toStdString();
}

// The report takes its fields from the engine's diagnostic if there is one and otherwise derives
// them from the error. Transport errors yield no report at all.
TEST(ConnectFailures, ReportFieldsPreferTheEnginesDiagnostic) {
    // The stage comes first here but last in the report, so the expected values below are the same
    // five texts in another order.
    const vpn::TunnelDiagnostic diagnostic{
        QStringLiteral("service"), QStringLiteral("TUNNEL_SERVICE_STOPPED"), QStringLiteral("服务停止"),
        QStringLiteral("STOPPED"), QStringLiteral("log")};
    // The failure inside has the code noLine, which becomes NO_LINE once no diagnostic stands in
    // front of it.
    const auto noPlanFailure =
        std::make_exception_ptr(VpnFailure(FailureCode::noLine, QStringLiteral("无线路")));
    // A failure raised before prepare still carries an earlier attempt's diagnostic.
    EXPECT_EQ(failureReport(noPlanFailure, diagnostic),
              (FailureReport{QStringLiteral("TUNNEL_SERVICE_STOPPED"), QStringLiteral("服务停止"),
                             QStringLiteral("STOPPED"), QStringLiteral("log"), QStringLiteral("service")}));
    // Without a diagnostic the service state and the log stay empty, and the stage follows from
    // the failure code, here "connect".
    EXPECT_EQ(failureReport(noPlanFailure, std::nullopt),
              (FailureReport{
                  QStringLiteral("NO_LINE"), QStringLiteral("无线路"), {}, {}, QStringLiteral("connect")}));
    // A service refusal is reported under its number, 40301 giving HTTP_40301, and not under the
    // code it is mapped to for the user.
    EXPECT_EQ(
        failureReport(service(40301, QStringLiteral("无套餐")), std::nullopt),
        (FailureReport{
            QStringLiteral("HTTP_40301"), QStringLiteral("无套餐"), {}, {}, QStringLiteral("connect")}));
    // A FormatError has no code of its own, so the one it is mapped to for the user is reported,
    // with the error's text.
    EXPECT_EQ(failureReport(format(QStringLiteral("线路状态已变化")), std::nullopt),
              (FailureReport{QStringLiteral("NODE_UNAVAILABLE"),
                             QStringLiteral("线路状态已变化"),
                             {},
                             {},
                             QStringLiteral("connect")}));
    // The diagnostic is passed on purpose: even with one at hand, a transport error gives nothing
    // to report.
    EXPECT_EQ(failureReport(transport(TransportError::Kind::Tls), diagnostic), std::nullopt);

    // Names the step of connecting at which each failure arose. Three different failures share
    // "prepare", so the stage alone does not tell them apart.
    const struct {
        VpnFailure failure;
        const char* stage;
    } stages[] = {
        {vpn::failures::handshakeTimeout(), "handshake"},
        {vpn::failures::tunnelServiceStopped("STOPPED"), "service"},
        {vpn::failures::permissionDenied(), "prepare"},
        {vpn::failures::xrayMissing(), "prepare"},
        {vpn::failures::wireGuardMissing(), "prepare"},
        {vpn::failures::connectFailed(), "install"},
        {vpn::failures::networkUnavailable(), "connect"},
    };
    for (const auto& s : stages)
        EXPECT_EQ(stageFor(s.failure), QString::fromLatin1(s.stage)) << s.failure.message().toStdString();
}
