#pragma once

#include "core/async/clock.h"
#include "core/network/http/connection_factory.h"
#include "core/network/http/http_message.h"
#include "core/network/http/response_parser.h"

#include <QUrl>

#include <chrono>
#include <memory>

namespace zm {

struct HttpClientOptions {
    // Scheme ("http" or "https"), host and optional port; requests give the path.
    QUrl baseUrl;
    // Sent on every request unless the request carries the same name.
    HeaderList defaultHeaders;
    Millis connectTimeout = std::chrono::seconds(10);
    // Until the whole request is written.
    Millis sendTimeout = std::chrono::seconds(15);
    // Longest silence while the answer is awaited or read.
    Millis receiveTimeout = std::chrono::seconds(15);
    // An unused kept-alive connection is closed after this long.
    Millis idleTimeout = std::chrono::seconds(3);
    ResponseParser::Limits limits;
    // Refuse answers whose body ends only with the connection (see ResponseParser).
    bool framedOnly = false;
};

// An HTTP/1.1 client for one origin. Every status is returned as a response
// (redirects are never followed); transport failures throw TransportError.
// Connections come from the factory and are kept alive per origin while
// idle; a connection is reused only after its answer was read completely.
// Requests run one per connection; concurrent requests open more connections.
class HttpClient {
public:
    HttpClient(HttpClientOptions options, ConnectionFactory& factory, Clock& clock);
    // Running requests fail with a Cancelled transport error; idle connections close.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Throws std::invalid_argument for a malformed method, path or header.
    Task<HttpResponse> send(HttpRequest request);

    void closeIdleConnections();
    std::size_t idleConnectionCount() const;
    const HttpClientOptions& options() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace zm
