/*
 * Runs a service on loopback and builds API clients that talk to it, so tests exercise the client
 * over real connections. The constructor registers endpoints that mostly echo the request, starts
 * the service, maps its host name to loopback and only then builds the client from the base URL.
 * Clients made here share the fixture's device key, session store and resolver, so a session
 * stored by the fixture is there for a client built earlier.
 */
#include "tests/core/network/api/standin_fixture.h"

#include "core/network/api/api_client_factory.h"
#include "core/security/secure_random.h"
#include "tests/support/await.h"

#include <QSslCertificate>

namespace zm::test {

using standin::Access;
using standin::Json;
using standin::Reply;
using standin::RequestContext;

namespace {

// Echoes the parsed query as an object from key to values, so a test can check in the answer what
// arrived.
Json queryJson(const RequestContext& c) {
    Json query = Json::object();
    for (const auto& [key, values] : c.query)
        query[key] = values;
    return query;
}

} // namespace

StandinFixture::StandinFixture() {
    standin.addEndpoints({
        {"GET", "/v1/test/me", Access::Token,
         [](RequestContext& c) {
             return Reply::ok({{"account_no", c.login->accountNo}, {"query", queryJson(c)}});
         }},
        {"POST", "/v1/test/orders", Access::TokenSigned,
         [](RequestContext& c) {
             return Reply::ok({{"received", c.body}, {"query", queryJson(c)}});
         }},
        {"DELETE", "/v1/test/orders/:orderNo", Access::TokenSigned,
         [](RequestContext& c) {
             return Reply::ok({{"order_no", c.params.at("orderNo")}});
         }},
        {"GET", "/v1/test/empty", Access::Token, [](RequestContext&) { return Reply::noContent(); }},
        {"GET", "/v1/test/entity", Access::Token,
         [](RequestContext& c) {
             // The quotes belong to the tag. A request that sends "v2" back gets 304 without a
             // body, any other tag gets the entity together with its ETag.
             if (c.header("If-None-Match") == "\"v2\"")
                 return Reply::withoutBody(304);
             Reply reply = Reply::ok({{"version", 2}});
             reply.headers.emplace_back("ETag", "\"v2\"");
             return reply;
         }},
        {"GET", "/v1/test/clock", Access::Token,
         [](RequestContext& c) {
             return Reply::ok({{"server_time", c.state.nowIso()}});
         }},
        // Public endpoints of the service, echoing what they got.
        {"GET", "/v1/app/latest", Access::Public,
         [](RequestContext& c) {
             return Reply::ok({{"query", queryJson(c)}, {"authorized", c.hasHeader("Authorization")}});
         }},
        {"POST", "/v1/auth/password-reset/start", Access::Public,
         [](RequestContext& c) {
             return Reply::ok({{"received", c.body}, {"signed", c.hasHeader("X-Signature")}});
         }},
    });
    standin.start();
    // The name comes from default options, as does the member standin. If the two ever differ, the
    // client looks up a name that this table lacks.
    resolver->table[QString::fromStdString(standin::ServiceStandin::Options{}.host)] = {
        QHostAddress(QHostAddress::LocalHost)};
    api = makeClient(QString::fromStdString(standin.baseUrl()));
}

StandinFixture::~StandinFixture() {
    // The client goes first, so it is gone before the service it talks to stops.
    api.reset();
    standin.stop();
}

QSslConfiguration StandinFixture::trustStandin() const {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // This replaces the list of CAs instead of adding to it, so the system's own CAs no longer
    // count.
    tls.setCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(standin.caPem())));
    return tls;
}

std::unique_ptr<ApiClient> StandinFixture::makeClient(const QString& baseUrl) {
    return std::make_unique<ApiClient>(baseUrl, deviceKey, sessions,
                                       makeApiConnections(resolver, systemClock(), trustStandin()),
                                       systemClock(), systemRandom());
}

Session StandinFixture::signIn(const QString& accountNo, const QString& deviceId, const QString& deviceUid) {
    // The login gets the public half of the key that the clients hold, so what they sign belongs
    // to this login.
    const QString publicKey = await(deviceKey->publicKeySpkiBase64());
    const standin::Login login = standin.signIn(accountNo.toStdString(), deviceId.toStdString(),
                                                deviceUid.toStdString(), publicKey.toStdString());
    const Session session{accountNo, deviceId, QString::fromStdString(login.accessToken),
                          QString::fromStdString(login.refreshToken), QString()};
    // Both writes are awaited, so a request sent right after signIn() finds the session in the
    // store.
    await(sessions->saveDeviceUid(deviceUid));
    await(sessions->saveSession(session));
    return session;
}

std::optional<Session> StandinFixture::storedSession() {
    return await(sessions->session());
}

} // namespace zm::test
