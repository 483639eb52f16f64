/*
 * Turns a URL into the parts of one HTTP exchange: a connection factory that dials the URL's own
 * host, a client bound to its origin, and a GET for its path. UpdateNetwork holds a callback
 * instead of a factory, so a new resolver is made whenever connections are asked for. The query
 * travels apart from the URL, as bytes supplied by the caller.
 */
#include "features/update/data/update_network.h"

#include "core/network/http/qt_socket_connector.h"
#include "core/network/resolver/name_resolver.h"

namespace zm::update {
namespace {

class DirectConnections final : public ConnectionFactory {
public:
    DirectConnections(std::shared_ptr<NameResolver> resolver, Clock& clock,
                      std::optional<QSslConfiguration> tls)
        : m_resolver(std::move(resolver))
        , m_connector(*m_resolver, clock, std::move(tls)) {}

    // A proxy is never used, whatever the caller names.
    Task<std::unique_ptr<QTcpSocket>> connect(QUrl url, std::optional<QString>, std::optional<quint16>,
                                              Cancellation cancel) override {
        // Any scheme other than https is dialled in plain text, on port 80 unless the URL names
        // another.
        const bool tls = url.scheme() == QLatin1String("https");
        const QString host = url.host();
        auto socket = co_await m_connector.connectTcp(host, quint16(url.port(tls ? 443 : 80)), cancel);
        if (tls)
            co_await m_connector.startTls(*socket, host, cancel);
        co_return std::unique_ptr<QTcpSocket>(std::move(socket));
    }

private:
    // Declared before the connector, which is built from *m_resolver: members are initialised in
    // this order and destroyed in reverse.
    std::shared_ptr<NameResolver> m_resolver;
    QtSocketConnector m_connector;
};

} // namespace

std::unique_ptr<ConnectionFactory> makeDirectConnections(std::shared_ptr<NameResolver> resolver, Clock& clock,
                                                         std::optional<QSslConfiguration> tls) {
    return std::make_unique<DirectConnections>(std::move(resolver), clock, std::move(tls));
}

UpdateNetwork directUpdateNetwork(Clock& clock) {
    return UpdateNetwork{
        [&clock] { return makeDirectConnections(std::make_shared<SystemNameResolver>(), clock); }, &clock};
}

QString originOf(const QUrl& url) {
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    return QStringLiteral("%1://%2:%3").arg(url.scheme(), url.host().toLower()).arg(url.port(defaultPort));
}

std::unique_ptr<HttpClient> clientFor(const QUrl& url, ConnectionFactory& connections, Clock& clock) {
    HttpClientOptions options;
    options.baseUrl = QUrl(originOf(url));
    return std::make_unique<HttpClient>(std::move(options), connections, clock);
}

HttpRequest getRequestFor(const QUrl& url, std::optional<QByteArray> query) {
    HttpRequest request;
    const QString path = url.path(QUrl::FullyEncoded);
    request.path = path.isEmpty() ? QStringLiteral("/") : path;
    request.encodedQuery = std::move(query);
    return request;
}

} // namespace zm::update
