#pragma once

#include "core/async/clock.h"
#include "core/network/http/connection_factory.h"
#include "core/network/http/http_client.h"

#include <QSslConfiguration>

#include <functional>
#include <memory>

namespace zm {
class NameResolver;
}

namespace zm::update {

// What the self-update talks through: a fresh set of connections for every
// check and download (never the API client's address memory or proxy), and
// the clock of its time-outs.
struct UpdateNetwork {
    std::function<std::unique_ptr<ConnectionFactory>()> connections;
    Clock* clock = &systemClock();
};

// Connections straight to the URL's host: a fresh lookup through `resolver`,
// never a proxy, TLS verified against `tls`'s CA certificates and the URL's host.
std::unique_ptr<ConnectionFactory> makeDirectConnections(std::shared_ptr<NameResolver> resolver, Clock& clock,
                                                         std::optional<QSslConfiguration> tls = std::nullopt);

// The app's: the runtime's lookup and the system's CA certificates.
UpdateNetwork directUpdateNetwork(Clock& clock = systemClock());

// "scheme://host:port" of a URL, the unit one HTTP client serves.
QString originOf(const QUrl& url);
// An HTTP client for the URL's origin without default headers.
std::unique_ptr<HttpClient> clientFor(const QUrl& url, ConnectionFactory& connections, Clock& clock);
// A GET of the URL's path with `query` as the encoded query, sent as it is
// (publishedQuery of the link's text); the fragment is never sent.
HttpRequest getRequestFor(const QUrl& url, std::optional<QByteArray> query);

} // namespace zm::update
