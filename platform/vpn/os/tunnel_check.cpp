/*
 * Tests whether HTTPS gets through the tunnel by fetching endpoints in turn from a socket bound to
 * the adapter's address, stopping at the first accepted status. Each attempt is one coroutine:
 * look up the name, pick an address of the bound family, connect, encrypt, send a GET and read
 * until the peer closes. The socket steps that take time suspend in one wait helper, which turns
 * Qt signals and a timer into a single outcome. A failed step ends just its own endpoint, and the
 * loop moves on to the next.
 */
#include "platform/vpn/os/tunnel_check.h"

#include "core/async/completion.h"
#include "core/async/deadline.h"
#include "core/async/delete_later.h"
#include "platform/vpn/contract/vpn_log.h"

#include "zm/build_config.h"

#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <vector>

namespace zm::vpn {

namespace {

using namespace std::chrono_literals;

constexpr Millis kConnectTimeout = 8s;
constexpr Millis kConnectLimit = 10s; // name lookup and connect together
constexpr Millis kTlsLimit = 10s;
constexpr Millis kReadIdleLimit = 10s;
constexpr qsizetype kKeptBytes = 128;
constexpr qsizetype kStatusBytes = 80;

// Drops the handlers of one wait when it ends, so they do not pile up on the socket over the
// repeated waits of a connection. A copy would disconnect handlers the original still needs, hence
// the deleted copying.
class Connections {
public:
    Connections() = default;
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;
    ~Connections() {
        for (const auto& connection : m_connections)
            QObject::disconnect(connection);
    }
    void add(QMetaObject::Connection connection) { m_connections.push_back(std::move(connection)); }

private:
    std::vector<QMetaObject::Connection> m_connections;
};

enum class Wake { ready, closed, failed, timedOut };

// Resumes when the socket emits `ready`, closes, fails, or `limit` passes.
template <typename Signal> Task<Wake> waitOn(Clock& clock, QSslSocket* socket, Signal ready, Millis limit) {
    // One wait can set this more than once: a remote close emits errorOccurred and then
    // disconnected.
    Completion<Wake> wake;
    Connections connections;
    connections.add(
        QObject::connect(socket, ready, socket, [wake]() mutable { wake.setValue(Wake::ready); }));
    connections.add(QObject::connect(socket, &QAbstractSocket::disconnected, socket,
                                     [wake]() mutable { wake.setValue(Wake::closed); }));
    connections.add(QObject::connect(
        socket, &QAbstractSocket::errorOccurred, socket, [wake](QAbstractSocket::SocketError error) mutable {
            // Qt reports the peer's ordinary close as an error too; mapping it to closed lets the
            // read loop take it as the end of the answer.
            wake.setValue(error == QAbstractSocket::RemoteHostClosedError ? Wake::closed : Wake::failed);
        }));
    auto timer = clock.after(limit, [wake]() mutable { wake.setValue(Wake::timedOut); });
    co_return co_await wake.wait();
}

// A socket bound to an IPv4 address cannot connect to an IPv6 one, so the first address of the
// same family is taken; none gives nullopt.
std::optional<QHostAddress> sameFamily(const QList<QHostAddress>& addresses, const QHostAddress& local) {
    for (const QHostAddress& address : addresses)
        if (address.protocol() == local.protocol())
            return address;
    return std::nullopt;
}

void keep(QByteArray& buffer, const QByteArray& chunk) {
    // The size is tested before the append: a buffer of 127 bytes still takes one whole chunk, and
    // from 128 on chunks are dropped.
    if (buffer.size() < kKeptBytes)
        buffer += chunk;
}

} // namespace

TunnelCheckSettings defaultTunnelCheckSettings() {
    TunnelCheckSettings settings;
    settings.endpoints = QString::fromUtf8(config::kTunnelCheckEndpoints.data(),
                                           static_cast<qsizetype>(config::kTunnelCheckEndpoints.size()))
                             .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    settings.localAddress = QHostAddress(QStringLiteral("172.19.0.1"));
    return settings;
}

// Holds references to the clock and the resolver, so both must outlive this object and any running
// probe.
HttpsTunnelCheck::HttpsTunnelCheck(Clock& clock, NameResolver& resolver, TunnelCheckSettings settings)
    : m_clock(clock)
    , m_resolver(resolver)
    , m_settings(std::move(settings)) {}

Task<bool> HttpsTunnelCheck::probe() {
    const QStringList endpoints = m_settings.endpoints;
    for (const QString& endpoint : endpoints) {
        bool answered = false;
        try {
            answered = co_await probeEndpoint(endpoint);
        } catch (...) {
            logSwallowed(lcXray(), "tunnel check", std::current_exception());
            answered = false;
        }
        if (answered)
            co_return true;
    }
    co_return false;
}

Task<bool> HttpsTunnelCheck::probeEndpoint(QString endpoint) {
    const QUrl url(endpoint);
    const QString host = url.host(QUrl::FullyEncoded);
    if (!url.isValid() || host.isEmpty())
        co_return false;
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    const auto port = static_cast<quint16>(url.port(443));

    std::unique_ptr<QSslSocket, DeleteLater> owner(new QSslSocket);
    QSslSocket* socket = owner.get();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (m_settings.trustedRoots)
        tls.setCaCertificates(*m_settings.trustedRoots);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket->setSslConfiguration(tls);
    // The socket connects to a bare address, so the host name for the certificate check has to be
    // given here.
    socket->setPeerVerifyName(host);

    const qint64 started = m_clock.monotonicMs();
    const QList<QHostAddress> addresses =
        co_await withDeadline(m_clock, kConnectLimit, m_resolver.lookup(host));
    const auto address = sameFamily(addresses, m_settings.localAddress);
    if (!address || !socket->bind(m_settings.localAddress, 0))
        co_return false;
    socket->connectToHost(*address, port);
    // A loopback connect may complete, or fail, before connectToHost returns.
    bool connected = socket->state() == QAbstractSocket::ConnectedState;
    // Unconnected here means the connect has already failed and its signals are gone; a wait would
    // just sit out its limit.
    if (!connected && socket->state() != QAbstractSocket::UnconnectedState) {
        // The lookup's time counts too: after 5 s of lookup 5 s remain and beat the 8 s limit,
        // after 1 s the 8 s limit beats the 9 s left.
        const Millis left = kConnectLimit - Millis(m_clock.monotonicMs() - started);
        connected = co_await waitOn(m_clock, socket, &QAbstractSocket::connected,
                                    std::min(kConnectTimeout, left)) == Wake::ready;
    }
    if (!connected) {
        socket->abort();
        co_return false;
    }

    socket->startClientEncryption();
    if (co_await waitOn(m_clock, socket, &QSslSocket::encrypted, kTlsLimit) != Wake::ready) {
        socket->abort();
        co_return false;
    }

    const QString request = QStringLiteral("GET ") + path + QStringLiteral(" HTTP/1.1\r\nHost: ") + host +
                            QStringLiteral("\r\nConnection: close\r\nUser-Agent: ZomelVPN\r\n\r\n");
    socket->write(request.toUtf8());

    QByteArray answer;
    for (;;) {
        // Reading before waiting picks up bytes whose readyRead was emitted while no handler was
        // connected.
        keep(answer, socket->readAll());
        if (socket->state() == QAbstractSocket::UnconnectedState)
            break;
        // The limit starts anew with each wait, so it bounds silence and not the total time.
        const Wake wake = co_await waitOn(m_clock, socket, &QIODevice::readyRead, kReadIdleLimit);
        if (wake == Wake::ready)
            continue;
        if (wake == Wake::closed) {
            keep(answer, socket->readAll());
            break;
        }
        // A timeout or an error rejects the endpoint even when a good status line has already been
        // kept.
        socket->abort();
        co_return false;
    }
    socket->abort();
    co_return tunnelCheckAnswerAccepted(answer);
}

bool tunnelCheckAnswerAccepted(const QByteArray& answer) {
    // The word boundary refuses a longer number such as "2040" but accepts a line that ends right
    // after the code.
    static const QRegularExpression statusLine(QStringLiteral("^HTTP/1\\.[01] (204|200)\\b"));
    return statusLine.match(QString::fromLatin1(answer.left(kStatusBytes))).hasMatch();
}

} // namespace zm::vpn
