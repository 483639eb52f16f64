#pragma once

#include "core/async/clock.h"
#include "core/network/http/cancellation.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace zm {

// Header name/value pairs in the order they are sent or received.
using HeaderList = std::vector<std::pair<QByteArray, QByteArray>>;

// A request query: key → list of values. Each value is sent as its own
// "key=value" pair, keys in code-unit order, values in the given order.
using QueryMap = std::map<QString, std::vector<QString>>;

// A "tchar" of HTTP: what a method or a header name is made of.
bool isHttpTokenChar(char c);

// The first value of a header (names compare case-insensitively), or nullopt.
std::optional<QByteArray> findHeader(const HeaderList& headers, QByteArrayView name);

// URI query component: A–Z a–z 0–9 - . _ ~ stay, a blank becomes "+", every
// other character is UTF-8 with each byte as "%" and two upper-case hex digits.
QByteArray encodeQueryComponent(const QString& text);
// Wire form of a query: pairs joined with "&"; empty for an empty map.
QByteArray encodeQuery(const QueryMap& query);

struct HttpResponse;

// Streams an answer's body instead of keeping it in the response (a download
// larger than memory should hold). `head` is called once with the final
// answer's status and headers, before any of its body; `body` with each piece
// of the body as it arrives. The body limit does not apply. An exception
// thrown by either ends the request with that exception and drops the
// connection.
struct BodySink {
    std::function<void(const HttpResponse& head)> head;
    std::function<void(QByteArrayView piece)> body;
};

struct HttpRequest {
    QByteArray method = "GET";
    // Absolute path below the client's base address, sent as given; no query.
    QString path = QStringLiteral("/");
    QueryMap query;
    // When given, sent after "?" exactly as it is, in place of `query`: the
    // already encoded query of a published link, which a re-encoding could
    // break (a signed download link).
    std::optional<QByteArray> encodedQuery;
    // Merged over the client's default headers (same name replaces).
    HeaderList headers;
    // No body when absent; "Content-Length" is added by the client.
    std::optional<QByteArray> body;
    // Override the client's send and receive time-outs for this request.
    std::optional<Millis> sendTimeout;
    std::optional<Millis> receiveTimeout;
    // Cancelling fails the request with a Cancelled transport error.
    std::optional<Cancellation> cancel;
    // A GET or HEAD goes once more on a new connection when a kept-alive one
    // closed before any byte of the answer. Off for a request that must never
    // reach the server twice (a signed one: its nonce is single-use).
    bool mayResend = true;
    // When given, the response's body stays empty and the sink receives it.
    std::optional<BodySink> sink;
};

struct HttpResponse {
    int status = 0;
    HeaderList headers;
    QByteArray body;

    std::optional<QByteArray> header(QByteArrayView name) const { return findHeader(headers, name); }
};

} // namespace zm
