#include "core/network/http/http_client.h"

#include "core/network/http/socket_wait.h"
#include "core/network/http/transport_error.h"

#include <QSslSocket>

#include <map>
#include <stdexcept>

namespace zm {
namespace {

using Kind = TransportError::Kind;

const QString kRequestCancelled = QStringLiteral("request cancelled");

bool isTokenChar(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// Path characters of RFC 3986 (pchar and "/"), with well-formed escapes: a
// path can never change the request line or add a header.
bool isSafePath(const QString& path) {
    if (!path.startsWith(u'/'))
        return false;
    static const QByteArrayView kAllowed("-._~!$&'()*+,;=:@/");
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path[i].unicode();
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            continue;
        if (c == '%') {
            if (i + 2 >= path.size() || !isxdigit(path[i + 1].unicode()) || !isxdigit(path[i + 2].unicode()))
                return false;
            i += 2;
            continue;
        }
        if (c > 0x7F || !kAllowed.contains(static_cast<char>(c)))
            return false;
    }
    return true;
}

bool isSafeValue(QByteArrayView value) {
    return std::none_of(value.begin(), value.end(),
                        [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

bool isClientOwned(QByteArrayView name) {
    for (const char* owned : {"host", "content-length", "transfer-encoding", "connection"}) {
        if (name.compare(owned, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isIdempotent(QByteArrayView method) {
    for (const char* m : {"GET", "HEAD", "PUT", "DELETE", "OPTIONS"}) {
        if (method == m)
            return true;
    }
    return false;
}

QString originOf(const QUrl& url) {
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    return QStringLiteral("%1://%2:%3").arg(url.scheme(), url.host().toLower()).arg(url.port(defaultPort));
}

QByteArray hostHeader(const QUrl& url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());
    return host;
}

qint64 pendingWrite(const QTcpSocket& socket) {
    qint64 pending = socket.bytesToWrite();
    if (const auto* tls = qobject_cast<const QSslSocket*>(&socket))
        pending += tls->encryptedBytesToWrite();
    return pending;
}

// The peer closed or reset a kept-alive connection before any byte of the answer.
struct StaleConnection {};

} // namespace

struct HttpClient::Shared {
    Shared(HttpClientOptions o, ConnectionFactory& f, Clock& c)
        : options(std::move(o))
        , factory(f)
        , clock(c) {}

    struct Idle {
        std::unique_ptr<QTcpSocket> socket;
        std::unique_ptr<QObject> watch;
        Timer expiry;
        std::uint64_t id = 0;
    };

    HttpClientOptions options;
    ConnectionFactory& factory;
    Clock& clock;
    bool closed = false;
    Cancellation shutdown;
    std::map<QString, std::vector<Idle>> idle;
    std::uint64_t nextId = 0;

    std::unique_ptr<QTcpSocket> take(const QString& origin);
    void put(std::shared_ptr<Shared> self, const QString& origin, std::unique_ptr<QTcpSocket> socket);
    void drop(const QString& origin, std::uint64_t id);
    std::size_t idleCount() const;
};

std::unique_ptr<QTcpSocket> HttpClient::Shared::take(const QString& origin) {
    auto it = idle.find(origin);
    if (it == idle.end())
        return nullptr;
    auto& list = it->second;
    std::unique_ptr<QTcpSocket> found;
    while (!list.empty() && !found) {
        Idle entry = std::move(list.back());
        list.pop_back();
        if (entry.socket->state() == QAbstractSocket::ConnectedState && entry.socket->bytesAvailable() == 0)
            found = std::move(entry.socket);
    }
    if (list.empty())
        idle.erase(it);
    return found;
}

void HttpClient::Shared::put(std::shared_ptr<Shared> self, const QString& origin,
                             std::unique_ptr<QTcpSocket> socket) {
    const auto id = ++nextId;
    std::weak_ptr<Shared> weak = self;
    auto dropLater = [weak, origin, id] {
        postToLoop([weak, origin, id] {
            if (auto shared = weak.lock())
                shared->drop(origin, id);
        });
    };
    Idle entry;
    entry.id = id;
    // A closed connection or unasked-for bytes make it useless.
    entry.watch = std::make_unique<QObject>();
    QObject::connect(socket.get(), &QAbstractSocket::disconnected, entry.watch.get(), dropLater);
    QObject::connect(socket.get(), &QIODevice::readyRead, entry.watch.get(), dropLater);
    entry.expiry = clock.after(options.idleTimeout, dropLater);
    entry.socket = std::move(socket);
    idle[origin].push_back(std::move(entry));
}

void HttpClient::Shared::drop(const QString& origin, std::uint64_t id) {
    auto it = idle.find(origin);
    if (it == idle.end())
        return;
    auto& list = it->second;
    std::erase_if(list, [id](const Idle& entry) { return entry.id == id; });
    if (list.empty())
        idle.erase(it);
}

std::size_t HttpClient::Shared::idleCount() const {
    std::size_t count = 0;
    for (const auto& [origin, list] : idle)
        count += list.size();
    return count;
}

namespace {

struct Exchange {
    HttpResponse response;
    bool reusable = false;
};

// Writes the request and reads its answer on one connection.
Task<Exchange> exchange(QTcpSocket& socket, Clock& clock, const QByteArray& bytes, bool reused, bool bodyless,
                        const ResponseParser::Limits& limits, Millis sendTimeout, Millis receiveTimeout,
                        Cancellation cancel) {
    ResponseParser parser(limits, bodyless);
    if (socket.write(bytes) != bytes.size()) {
        if (reused)
            throw StaleConnection{};
        throw TransportError(Kind::Protocol, QStringLiteral("could not write the request"));
    }
    const qint64 sendDeadline = clock.monotonicMs() + sendTimeout.count();
    // Armed when the request is written, moved on by every answer byte.
    std::optional<qint64> receiveDeadline;
    while (true) {
        if (const QByteArray data = socket.readAll(); !data.isEmpty()) {
            parser.feed(data);
            if (parser.complete())
                break;
            receiveDeadline.reset();
        }
        if (socket.state() != QAbstractSocket::ConnectedState) {
            if (reused && !parser.started())
                throw StaleConnection{};
            parser.finish();
            break;
        }
        const bool writing = pendingWrite(socket) > 0;
        if (!writing && !receiveDeadline)
            receiveDeadline = clock.monotonicMs() + receiveTimeout.count();
        const qint64 deadline = writing ? sendDeadline : *receiveDeadline;
        const Wake wake = co_await nextSocketEvent(
            socket, clock, Millis(std::max<qint64>(0, deadline - clock.monotonicMs())), cancel);
        if (wake == Wake::Cancelled)
            throw TransportError(Kind::Cancelled, kRequestCancelled);
        if (wake == Wake::TimedOut && clock.monotonicMs() >= deadline) {
            if (writing && pendingWrite(socket) > 0)
                throw TransportError(Kind::SendTimeout, QStringLiteral("request not sent in time"));
            if (!writing)
                throw TransportError(Kind::ReceiveTimeout, QStringLiteral("no answer in time"));
            // The write ended just as its time ran out: wait for the answer.
        }
    }
    Exchange result;
    result.reusable = parser.reusable() && socket.state() == QAbstractSocket::ConnectedState &&
                      socket.bytesAvailable() == 0 && pendingWrite(socket) == 0;
    result.response = parser.takeResponse();
    co_return result;
}

} // namespace

HttpClient::HttpClient(HttpClientOptions options, ConnectionFactory& factory, Clock& clock)
    : m_shared(std::make_shared<Shared>(std::move(options), factory, clock)) {
    const auto scheme = m_shared->options.baseUrl.scheme();
    if ((scheme != QLatin1String("https") && scheme != QLatin1String("http")) ||
        m_shared->options.baseUrl.host().isEmpty())
        throw std::invalid_argument("HTTP client base address");
}

HttpClient::~HttpClient() {
    m_shared->closed = true;
    m_shared->idle.clear();
    m_shared->shutdown.cancel();
}

void HttpClient::closeIdleConnections() {
    m_shared->idle.clear();
}

std::size_t HttpClient::idleConnectionCount() const {
    return m_shared->idleCount();
}

const HttpClientOptions& HttpClient::options() const {
    return m_shared->options;
}

Task<HttpResponse> HttpClient::send(HttpRequest request) {
    auto shared = m_shared;
    const HttpClientOptions& options = shared->options;

    if (!isToken(request.method))
        throw std::invalid_argument("HTTP method");
    if (!isSafePath(request.path))
        throw std::invalid_argument("HTTP path");
    HeaderList headers;
    for (const auto& [name, value] : options.defaultHeaders) {
        if (!findHeader(request.headers, name))
            headers.emplace_back(name, value);
    }
    headers.insert(headers.end(), request.headers.begin(), request.headers.end());
    for (const auto& [name, value] : headers) {
        if (!isToken(name) || isClientOwned(name) || !isSafeValue(value))
            throw std::invalid_argument("HTTP header");
    }

    QByteArray target = options.baseUrl.path(QUrl::FullyEncoded).toLatin1();
    if (target.endsWith('/'))
        target.chop(1);
    target += request.path.toLatin1();
    if (const QByteArray query = encodeQuery(request.query); !query.isEmpty())
        target += '?' + query;

    QByteArray bytes;
    bytes.reserve(256 + target.size() + (request.body ? request.body->size() : 0));
    bytes += request.method + ' ' + target + " HTTP/1.1\r\nHost: " + hostHeader(options.baseUrl) + "\r\n";
    for (const auto& [name, value] : headers)
        bytes += name + ": " + value + "\r\n";
    const bool bodyExpected =
        request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
    if (request.body || bodyExpected)
        bytes += "Content-Length: " + QByteArray::number(request.body ? request.body->size() : 0) + "\r\n";
    bytes += "\r\n";
    if (request.body)
        bytes += *request.body;

    Cancellation cancel = request.cancel.value_or(Cancellation());
    auto onShutdown = shared->shutdown.onCancel([cancel]() mutable { cancel.cancel(); });
    const QString origin = originOf(options.baseUrl);
    const Millis sendTimeout = request.sendTimeout.value_or(options.sendTimeout);
    const Millis receiveTimeout = request.receiveTimeout.value_or(options.receiveTimeout);
    const bool bodyless = request.method == "HEAD";

    bool freshOnly = false;
    while (true) {
        if (cancel.cancelled())
            throw TransportError(Kind::Cancelled, kRequestCancelled);
        auto socket = freshOnly ? nullptr : shared->take(origin);
        const bool reused = socket != nullptr;
        if (!socket) {
            Cancellation connecting;
            auto link = cancel.onCancel([connecting]() mutable { connecting.cancel(); });
            try {
                socket = co_await raceWork(
                    shared->factory.connect(options.baseUrl, std::nullopt, std::nullopt, connecting),
                    shared->clock, options.connectTimeout, cancel, kRequestCancelled);
            } catch (const DeadlineExceeded&) {
                connecting.cancel();
                throw TransportError(Kind::ConnectTimeout,
                                     QStringLiteral("no connection to %1 in time").arg(origin));
            }
            if (shared->closed)
                throw TransportError(Kind::Cancelled, kRequestCancelled);
        }

        bool stale = false;
        std::optional<Exchange> result;
        try {
            result = co_await exchange(*socket, shared->clock, bytes, reused, bodyless, options.limits,
                                       sendTimeout, receiveTimeout, cancel);
        } catch (const StaleConnection&) {
            stale = true;
        }
        if (stale) {
            // A kept-alive connection that the server had already closed: an
            // idempotent request may safely go again on a new connection.
            if (isIdempotent(request.method)) {
                freshOnly = true;
                continue;
            }
            throw TransportError(Kind::Protocol, QStringLiteral("connection closed before the answer"));
        }
        if (result->reusable && !shared->closed)
            shared->put(shared, origin, std::move(socket));
        co_return std::move(result->response);
    }
}

} // namespace zm
