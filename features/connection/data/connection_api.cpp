/*
 * Sends the connect requests: key upload, profiles, line lease and release, and diagnostics. Each
 * method builds options bound to the given session, adds a JSON body, and awaits a call on a
 * client obtained from m_api. Ids and keys with a local format rule are checked before anything is
 * sent. Profile answers go through a parser together with the identity, the requested id and the
 * client's clock offset, so callers receive parsed, read-only profiles and not raw JSON.
 */
#include "features/connection/data/connection_api.h"

#include "core/network/http/transport_error.h"
#include "core/providers/core_providers.h"
#include "features/common/data/api_calls_provider.h"
#include "platform/vpn/contract/road_format_error.h"
#include "platform/vpn/profiles/vpn_validators.h"

#include <QRegularExpression>
#include <QUuid>

namespace zm::connection {
namespace {

using json::Json;

// Part of the input to every upload key: with another value, a repeated upload would carry a
// different key from the first one.
const QUuid kUrlNamespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));

// Decides which failures quentavpnProfile() may repeat; any other transport error is passed on to
// the caller at once.
bool isTimeout(const TransportError& error) {
    switch (error.kind()) {
    case TransportError::Kind::ConnectTimeout:
    case TransportError::Kind::SendTimeout:
    case TransportError::Kind::ReceiveTimeout:
        return true;
    default:
        return false;
    }
}

// The pattern is anchored, so the whole id must match: "w7" and "w10" pass, while "w0", "w07", "7"
// and "xw7" fail.
bool validQuentaLineId(const QString& id) {
    static const QRegularExpression rule(QRegularExpression::anchoredPattern(QStringLiteral("w[1-9][0-9]*")));
    return rule.match(id).hasMatch();
}

data::CallOptions signedFor(const Session& session) {
    data::CallOptions options;
    options.expectedSession = session;
    options.sign = true;
    return options;
}

} // namespace

QString vpnIdentity(const Session& session) {
    return session.accountNo + QLatin1Char(':') + session.deviceId;
}

// A version 5 UUID is a hash of namespace and name, so no key has to be stored between tries. A
// new key pair or another identity changes the name and with it the result.
QString wireGuardKeyUploadKey(const QString& identity, const QString& publicKey) {
    const QString name = QStringLiteral("zomel:wireguard-key:") + identity + QLatin1Char(':') + publicKey;
    return QUuid::createUuidV5(kUrlNamespace, name.toUtf8()).toString(QUuid::WithoutBraces);
}

// The parameters are taken by value because the coroutine keeps using them after it suspends. Any
// JSON already in the options is replaced by the body.
Task<Json> ConnectionApi::send(QString path, Json body, data::CallOptions options) {
    options.json = std::move(body);
    const auto api = m_api();
    co_return co_await api->call(QStringLiteral("POST"), path, std::move(options));
}

Task<void> ConnectionApi::uploadPublicKey(Session session, QString publicKey) {
    const QString identity = vpnIdentity(session);
    if (!vpn::validVpnIdentity(identity) || !vpn::validWireGuardPublicKey(publicKey))
        throw vpn::RoadFormatError(vpn::RoadFormatCode::invalidDevicePublicKey,
                                   QStringLiteral("VPN 设备公钥无效"));
    data::CallOptions options = signedFor(session);
    options.idempotencyKey = wireGuardKeyUploadKey(identity, publicKey);
    options.json = Json{{"wg_pubkey", json::toStd(publicKey)}};
    const auto api = m_api();
    co_await api->call(QStringLiteral("PUT"), QStringLiteral("/v1/devices/current/wg-key"),
                       std::move(options));
}

Task<std::shared_ptr<const vpn::WireGuardProfile>> ConnectionApi::profile(Session session, QString nodeId,
                                                                          QString publicKey) {
    // The local pointer keeps one client for both the request and the clock offset read after it.
    const auto api = m_api();
    data::CallOptions options = signedFor(session);
    // Both fields are arrays, but one node and one protocol are asked for, so the answer can be
    // parsed against that single node.
    options.json =
        Json{{"node_ids", Json::array({json::toStd(nodeId)})}, {"protocols", Json::array({"WIREGUARD"})}};
    const Json data =
        co_await api->call(QStringLiteral("POST"), QStringLiteral("/v1/connect/profiles"), options);
    co_return std::make_shared<const vpn::WireGuardProfile>(vpn::WireGuardProfile::parseResponse(
        data, publicKey, api->clockOffset(), vpnIdentity(session), nodeId, *m_clock));
}

Task<std::shared_ptr<const vpn::WireGuardProfile>> ConnectionApi::quentavpnProfile(Session session,
                                                                                   QString lineId) {
    if (!validQuentaLineId(lineId))
        throw FormatError(QStringLiteral("线路编号无效"));
    const auto api = m_api();
    // The same options serve both tries, so they are passed without a move; the 45 second limit
    // applies to each try, and two time-outs can take about 90 seconds.
    data::CallOptions options = signedFor(session);
    options.json = Json{{"line_id", json::toStd(lineId)}};
    options.timeout = kLeaseTimeout;
    const QString path = QStringLiteral("/v1/connect/quentavpn");
    // Stays empty only after a time-out. The second call is made outside the handler because
    // co_await is not allowed inside a catch block; if it fails too, its error reaches the caller.
    std::optional<Json> data;
    try {
        data = co_await api->call(QStringLiteral("POST"), path, options);
    } catch (const TransportError& e) {
        if (!isTimeout(e))
            throw;
    }
    // Leasing can take the upstream provider long; one time-out is worth a
    // second try with the same request.
    if (!data)
        data = co_await api->call(QStringLiteral("POST"), path, options);
    // Unlike profile(), no device public key is handed to the parser here.
    co_return std::make_shared<const vpn::WireGuardProfile>(vpn::WireGuardProfile::parseIssued(
        *data, api->clockOffset(), vpnIdentity(session), lineId, *m_clock));
}

Task<void> ConnectionApi::releaseQuentaVPN(Session session) {
    co_await send(QStringLiteral("/v1/connect/quentavpn/release"), Json::object(), signedFor(session));
}

// All the texts share one type, so swapped arguments would still compile; note that the stage
// comes last here but first in the body.
Task<void> ConnectionApi::reportTunnelDiagnostic(Session session, QString errorCode, QString errorText,
                                                 QString serviceState, QString logSummary, QString stage) {
    data::CallOptions options = signedFor(session);
    options.timeout = kDiagnosticsTimeout;
    Json body{{"stage", json::toStd(stage)},
              {"error_code", json::toStd(errorCode)},
              {"error_text", json::toStd(errorText)},
              {"service_state", json::toStd(serviceState)},
              {"log_summary", json::toStd(logSummary)}};
    co_await send(QStringLiteral("/v1/connect/diagnostics"), std::move(body), std::move(options));
}

Task<std::shared_ptr<const vpn::EgressProfile>> ConnectionApi::egressProfile(Session session,
                                                                             QString egressId) {
    // The check runs before the client is fetched, so an invalid id costs no request.
    if (!vpn::validEgressId(egressId))
        throw FormatError(QStringLiteral("出口编号无效"));
    const auto api = m_api();
    data::CallOptions options = signedFor(session);
    options.json = Json{{"egress_id", json::toStd(egressId)}};
    const Json data =
        co_await api->call(QStringLiteral("POST"), QStringLiteral("/v1/connect/egress"), options);
    co_return std::make_shared<const vpn::EgressProfile>(vpn::EgressProfile::parseResponse(
        data, api->clockOffset(), egressId, vpnIdentity(session), *m_clock));
}

const Provider<ConnectionApi> connectionApiProvider{
    [](Ref& ref) {
        // The lambda captures this client, so a ConnectionApi instance uses the same one for its
        // whole life.
        const std::shared_ptr<data::ApiCalls> calls = ref.watch(data::apiCallsProvider);
        return std::make_shared<ConnectionApi>([calls] { return calls; }, ref.watch(clockProvider));
    },
    {.name = "connectionApiProvider"}};

} // namespace zm::connection
