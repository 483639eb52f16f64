#include "core/network/http/http_client.h"

#include "core/network/http/socket_peek.h"
#include "core/network/http/socket_wait.h"
#include "core/network/http/transport_error.h"

#include <QSslSocket>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace zm {
namespace {

using Kind = TransportError::Kind;

const QString kRequestCancelled = QStringLiteral("request cancelled");

bool isToken(QByteArrayView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isHttpTokenChar);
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

// Visible ASCII without "#": an encoded query can never end the request
// target early or change the request line.
bool isSafeQuery(QByteArrayView query) {
    return std::all_of(query.begin(), query.end(), [](char c) { return c > 0x20 && c < 0x7F && c != '#'; });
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

bool isValidHeader(QByteArrayView name, QByteArrayView value) {
    return isToken(name) && !isClientOwned(name) && isSafeValue(value);
}

bool mayResend(const HttpRequest& request) {
    return request.mayResend && (request.method == "GET" || request.method == "HEAD");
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

// The peer closed or reset a kept-alive connection before any byte of the answer.
struct StaleConnection {};

} // namespace

namespace {

// One connection with the signal links it keeps for its whole life: they wake
// the exchange waiting on it, or, while it is idle in the pool, report that
// the peer closed it or sent bytes nobody asked for.
class Connection {
public:
    Connection(std::unique_ptr<QTcpSocket> socket, Clock& clock)
        : m_socket(std::move(socket))
        , m_tls(qobject_cast<QSslSocket*>(m_socket.get()))
        , m_waiter(clock) {
        const auto notify = [this] { onSignal(); };
        QObject::connect(m_socket.get(), &QIODevice::readyRead, &m_links, notify);
        QObject::connect(m_socket.get(), &QIODevice::bytesWritten, &m_links, notify);
        QObject::connect(m_socket.get(), &QAbstractSocket::stateChanged, &m_links, notify);
        QObject::connect(m_socket.get(), &QAbstractSocket::errorOccurred, &m_links, notify);
        if (m_tls)
            QObject::connect(m_tls, &QSslSocket::encryptedBytesWritten, &m_links, notify);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QTcpSocket& socket() { return *m_socket; }
    // Asks the system too: a peer that closed the idle connection a moment
    // ago is not yet seen by Qt, and a request written there is lost.
    bool usable() const {
        return m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0 &&
               !peerEndedOrSent(*m_socket);
    }
    qint64 pendingWrite() const {
        return m_socket->bytesToWrite() + (m_tls ? m_tls->encryptedBytesToWrite() : 0);
    }

    // While the returned scope lives `cancel` wakes the exchange's waits; at
    // its end the deadline goes (a running timer then runs out unheeded).
    class [[nodiscard]] ExchangeScope {
    public:
        ExchangeScope(PostedWaiter& waiter, const Cancellation& cancel)
            : m_waiter(waiter)
            , m_registration(cancel.onCancel([&waiter] { waiter.wake(Wake::Cancelled); })) {}
        ExchangeScope(const ExchangeScope&) = delete;
        ExchangeScope& operator=(const ExchangeScope&) = delete;
        ~ExchangeScope() { m_waiter.disarm(); }

    private:
        PostedWaiter& m_waiter;
        Cancellation::Registration m_registration;
    };
    ExchangeScope beginExchange(const Cancellation& cancel) { return ExchangeScope(m_waiter, cancel); }

    // Resumes at the socket's next event, when the monotonic clock reaches
    // `deadline`, or at `cancel`.
    PostedWaiter::Awaiter next(qint64 deadline, const Cancellation& cancel) {
        return m_waiter.next(deadline, cancel);
    }

    // While set, any socket event calls `onEvent` from the event loop.
    void watchIdle(std::function<void()> onEvent) { m_onIdleEvent = std::move(onEvent); }

    qint64 idleSince = 0;
    std::uint64_t id = 0;

private:
    void onSignal() {
        if (m_waiter.waiting()) {
            // One wake per wait; the waiter reads whatever happened.
            m_waiter.wake(Wake::Activity);
        } else if (m_onIdleEvent) {
            postToLoop(m_onIdleEvent);
        }
    }

    std::unique_ptr<QTcpSocket> m_socket;
    QSslSocket* m_tls;
    // Declared after the socket: destroyed first, so no signal reaches a half-gone connection.
    QObject m_links;
    PostedWaiter m_waiter;
    std::function<void()> m_onIdleEvent;
};

} // namespace

struct HttpClient::Shared {
    Shared(HttpClientOptions o, ConnectionFactory& f, Clock& c)
        : options(std::move(o))
        , factory(f)
        , clock(c)
        , baseOrigin(originOf(options.baseUrl))
        , targetPrefix(options.baseUrl.path(QUrl::FullyEncoded).toLatin1())
        , hostLine("Host: " + hostHeader(options.baseUrl) + "\r\n") {
        if (targetPrefix.endsWith('/'))
            targetPrefix.chop(1);
        for (const auto& [name, value] : options.defaultHeaders)
            defaults.push_back({name, name + ": " + value + "\r\n", isValidHeader(name, value)});
    }

    HttpClientOptions options;
    ConnectionFactory& factory;
    Clock& clock;
    bool closed = false;
    Cancellation shutdown;
    std::map<QString, std::vector<std::unique_ptr<Connection>>> idle;
    // One timer for the whole pool, due at the earliest idle expiry.
    Timer sweep;
    std::uint64_t nextId = 0;

    // What every request shares, made and checked once.
    struct DefaultHeader {
        QByteArray name;
        QByteArray line;
        // A bad one fails each request that sends it, as a bad header of the request does.
        bool valid;
    };
    QString baseOrigin;
    QByteArray targetPrefix;
    QByteArray hostLine;
    std::vector<DefaultHeader> defaults;

    std::unique_ptr<Connection> take(const QString& origin);
    void put(std::shared_ptr<Shared> self, const QString& origin, std::unique_ptr<Connection> connection);
    void drop(const QString& origin, std::uint64_t id);
    void closeExpired(std::shared_ptr<Shared> self);
    void armSweep(std::shared_ptr<Shared> self);
    std::size_t idleCount() const;
};

std::unique_ptr<Connection> HttpClient::Shared::take(const QString& origin) {
    auto it = idle.find(origin);
    if (it == idle.end())
        return nullptr;
    auto& list = it->second;
    std::unique_ptr<Connection> found;
    while (!list.empty() && !found) {
        auto candidate = std::move(list.back());
        list.pop_back();
        if (candidate->usable())
            found = std::move(candidate);
    }
    // An empty list stays for the put that follows the request.
    if (found)
        found->watchIdle(nullptr);
    return found;
}

void HttpClient::Shared::put(std::shared_ptr<Shared> self, const QString& origin,
                             std::unique_ptr<Connection> connection) {
    const auto id = ++nextId;
    std::weak_ptr<Shared> weak = self;
    connection->id = id;
    connection->idleSince = clock.monotonicMs();
    // A closed connection or unasked-for bytes make it useless.
    connection->watchIdle([weak, origin, id] {
        if (auto shared = weak.lock())
            shared->drop(origin, id);
    });
    idle[origin].push_back(std::move(connection));
    if (!sweep.active())
        armSweep(self);
}

void HttpClient::Shared::drop(const QString& origin, std::uint64_t id) {
    auto it = idle.find(origin);
    if (it == idle.end())
        return;
    auto& list = it->second;
    std::erase_if(list, [id](const auto& connection) { return connection->id == id; });
    if (list.empty())
        idle.erase(it);
}

void HttpClient::Shared::closeExpired(std::shared_ptr<Shared> self) {
    const qint64 now = clock.monotonicMs();
    for (auto it = idle.begin(); it != idle.end();) {
        std::erase_if(it->second,
                      [&](const auto& c) { return now - c->idleSince >= options.idleTimeout.count(); });
        it = it->second.empty() ? idle.erase(it) : std::next(it);
    }
    armSweep(std::move(self));
}

void HttpClient::Shared::armSweep(std::shared_ptr<Shared> self) {
    std::optional<qint64> earliest;
    for (const auto& [origin, list] : idle) {
        for (const auto& connection : list)
            earliest = std::min(earliest.value_or(connection->idleSince), connection->idleSince);
    }
    if (!earliest) {
        sweep = Timer();
        return;
    }
    const qint64 due = std::max<qint64>(0, *earliest + options.idleTimeout.count() - clock.monotonicMs());
    std::weak_ptr<Shared> weak = self;
    sweep = clock.after(Millis(due), [weak] {
        if (auto shared = weak.lock())
            shared->closeExpired(shared);
    });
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
Task<Exchange> exchange(Connection& connection, Clock& clock, const QByteArray& bytes, bool reused,
                        bool bodyless, const HttpClientOptions& options, Millis sendTimeout,
                        Millis receiveTimeout, Cancellation cancel, const std::optional<BodySink>& sink) {
    QTcpSocket& socket = connection.socket();
    ResponseParser parser(options.limits, bodyless, options.framedOnly);
    if (sink)
        parser.setBodySink(*sink);
    if (socket.write(bytes) != bytes.size()) {
        if (reused)
            throw StaleConnection{};
        throw TransportError(Kind::Protocol, QStringLiteral("could not write the request"));
    }
    // Hands the request to the system now rather than at the next loop turn.
    socket.flush();
    const auto scope = connection.beginExchange(cancel);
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
        const bool writing = connection.pendingWrite() > 0;
        if (!writing && !receiveDeadline)
            receiveDeadline = clock.monotonicMs() + receiveTimeout.count();
        const qint64 deadline = writing ? sendDeadline : *receiveDeadline;
        const Wake wake = co_await connection.next(deadline, cancel);
        if (wake == Wake::Cancelled)
            throw TransportError(Kind::Cancelled, kRequestCancelled);
        if (wake == Wake::TimedOut && clock.monotonicMs() >= deadline) {
            if (writing && connection.pendingWrite() > 0)
                throw TransportError(Kind::SendTimeout, QStringLiteral("request not sent in time"));
            if (!writing)
                throw TransportError(Kind::ReceiveTimeout, QStringLiteral("no answer in time"));
            // The write ended just as its time ran out: wait for the answer.
        }
    }
    Exchange result;
    result.reusable = parser.reusable() && socket.state() == QAbstractSocket::ConnectedState &&
                      socket.bytesAvailable() == 0 && connection.pendingWrite() == 0;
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
    if (request.encodedQuery && !isSafeQuery(*request.encodedQuery))
        throw std::invalid_argument("HTTP query");
    for (const auto& [name, value] : request.headers) {
        if (!isValidHeader(name, value))
            throw std::invalid_argument("HTTP header");
    }
    const QByteArray query = request.encodedQuery ? *request.encodedQuery : encodeQuery(request.query);

    QByteArray bytes;
    bytes.reserve(request.method.size() + shared->targetPrefix.size() + request.path.size() + query.size() +
                  shared->hostLine.size() + 512 + (request.body ? request.body->size() : 0));
    bytes.append(request.method).append(' ').append(shared->targetPrefix);
    // Checked above: the path is ASCII.
    for (const QChar c : std::as_const(request.path))
        bytes.append(static_cast<char>(c.unicode()));
    if (request.encodedQuery || !query.isEmpty())
        bytes.append('?').append(query);
    bytes.append(" HTTP/1.1\r\n").append(shared->hostLine);
    // The client's headers first, each unless the request sends its own.
    for (const auto& header : shared->defaults) {
        if (findHeader(request.headers, header.name))
            continue;
        if (!header.valid)
            throw std::invalid_argument("HTTP header");
        bytes.append(header.line);
    }
    for (const auto& [name, value] : request.headers)
        bytes.append(name).append(": ").append(value).append("\r\n");
    const bool bodyExpected =
        request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
    if (request.body || bodyExpected)
        bytes.append("Content-Length: ")
            .append(QByteArray::number(request.body ? request.body->size() : 0))
            .append("\r\n");
    bytes.append("\r\n");
    if (request.body)
        bytes.append(*request.body);

    // A request without a cancellation of its own ends only with the client.
    Cancellation cancel = request.cancel.value_or(shared->shutdown);
    Cancellation::Registration onShutdown;
    if (request.cancel)
        onShutdown = shared->shutdown.onCancel([cancel]() mutable { cancel.cancel(); });
    const QString& origin = shared->baseOrigin;
    const Millis sendTimeout = request.sendTimeout.value_or(options.sendTimeout);
    const Millis receiveTimeout = request.receiveTimeout.value_or(options.receiveTimeout);
    const bool bodyless = request.method == "HEAD";

    bool freshOnly = false;
    while (true) {
        if (cancel.cancelled())
            throw TransportError(Kind::Cancelled, kRequestCancelled);
        std::unique_ptr<Connection> connection = freshOnly ? nullptr : shared->take(origin);
        const bool reused = connection != nullptr;
        if (!connection) {
            Cancellation connecting;
            auto link = cancel.onCancel([connecting]() mutable { connecting.cancel(); });
            try {
                auto socket = co_await raceWork(
                    shared->factory.connect(options.baseUrl, std::nullopt, std::nullopt, connecting),
                    shared->clock, options.connectTimeout, cancel, kRequestCancelled);
                connection = std::make_unique<Connection>(std::move(socket), shared->clock);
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
            result = co_await exchange(*connection, shared->clock, bytes, reused, bodyless, options,
                                       sendTimeout, receiveTimeout, cancel, request.sink);
        } catch (const StaleConnection&) {
            stale = true;
        }
        if (stale) {
            // A kept-alive connection that the server had already closed: a
            // plain read may safely go again on a new connection.
            if (mayResend(request)) {
                freshOnly = true;
                continue;
            }
            throw TransportError(Kind::Protocol, QStringLiteral("connection closed before the answer"));
        }
        if (result->reusable && !shared->closed)
            shared->put(shared, origin, std::move(connection));
        co_return std::move(result->response);
    }
}

} // namespace zm
