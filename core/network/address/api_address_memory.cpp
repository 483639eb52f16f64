/*
 * Opens the sockets for API requests and keeps them reachable when name resolution fails or
 * stalls. connect() chooses the addresses to dial and the TLS name, and open() tries those
 * addresses in turn and secures the first socket that connects. The address table is shared by all
 * connections made through one object. Both coroutines test a liveness guard after an await before
 * they touch members again, because the object may be destroyed while they are suspended.
 */
#include "core/network/address/api_address_memory.h"

#include "core/network/http/socket_connector.h"
#include "core/network/http/socket_wait.h"
#include "core/network/http/transport_error.h"
#include "core/network/resolver/name_resolver.h"

namespace zm {
namespace {

using Kind = TransportError::Kind;

const QString kCancelled = QStringLiteral("连接已取消");

bool isHttps(const QUrl& url) {
    return url.scheme() == QLatin1String("https");
}

TransportError lookupFailed(const QString& host, const LookupError& error) {
    return TransportError(
        Kind::Refused,
        QStringLiteral("name lookup of %1 failed: %2").arg(host, QString::fromUtf8(error.what())));
}

QStringList texts(const QList<QHostAddress>& addresses) {
    QStringList out;
    for (const auto& address : addresses)
        out.append(address.toString());
    return out;
}

} // namespace

ApiAddressMemory::ApiAddressMemory(NameResolver& lookup, SocketConnector& connector, Clock& clock,
                                   Millis lookupTimeout, HostTable table)
    : m_lookup(lookup)
    , m_connector(connector)
    , m_clock(clock)
    , m_lookupTimeout(lookupTimeout)
    , m_table(std::move(table)) {}

QList<QHostAddress> ApiAddressMemory::fallbackOrder(const QList<QHostAddress>& addresses) {
    // For example, [v6a, v4a, v6b, v4b] becomes [v4a, v4b, v6a, v6b].
    QList<QHostAddress> ordered;
    for (const auto& address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            ordered.append(address);
    }
    for (const auto& address : addresses) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            ordered.append(address);
    }
    return ordered;
}

std::optional<QList<QHostAddress>> ApiAddressMemory::remembered(const QString& host) const {
    if (auto it = m_table.find(host.toLower()); it != m_table.end())
        return *it;
    return std::nullopt;
}

Task<std::unique_ptr<QTcpSocket>> ApiAddressMemory::connect(QUrl url, std::optional<QString> proxyHost,
                                                            std::optional<quint16> proxyPort,
                                                            Cancellation cancel) {
    // Both proxy values are needed; with only one of them the connection is made directly. No TLS
    // name is passed on, so the result is a plain TCP socket to the proxy even for an https URL.
    if (proxyHost && proxyPort)
        co_return co_await open(QStringList(*proxyHost), *proxyPort, std::nullopt, cancel);

    const bool tls = isHttps(url);
    const QString host = url.host();
    const auto port = static_cast<quint16>(url.port(tls ? 443 : 80));
    const std::optional<QString> tlsHost = tls ? std::optional(host) : std::nullopt;
    // A literal address needs no lookup and does not enter the table.
    if (QHostAddress literal; literal.setAddress(host))
        co_return co_await open(QStringList(host), port, tlsHost, cancel);

    const QString key = host.toLower();
    // A copy, taken before the await, so the fallback below does not depend on a table that
    // another connect() may change meanwhile.
    const std::optional<QList<QHostAddress>> known = remembered(key);
    auto guard = m_liveness.guard();
    // Without a remembered answer there is nothing better to do than wait.
    const std::optional<Millis> limit = known ? std::optional(m_lookupTimeout) : std::nullopt;
    std::optional<QList<QHostAddress>> answer;
    bool fallBack = false;
    try {
        answer = co_await raceWork(m_lookup.lookup(host), m_clock, limit, cancel, kCancelled);
    } catch (const LookupError& error) {
        if (!known)
            throw lookupFailed(host, error);
        fallBack = true;
    } catch (const DeadlineExceeded&) {
        // The limit is set only with a remembered answer, so `known` holds a value whenever the
        // time-out leads here.
        fallBack = true;
    }
    if (!guard.alive())
        throw TransportError(Kind::Cancelled, kCancelled);
    if (fallBack)
        co_return co_await open(texts(fallbackOrder(*known)), port, tlsHost, cancel);
    // An empty answer leaves the earlier addresses in place for the next failure.
    if (!answer->isEmpty())
        m_table.insert(key, *answer);
    co_return co_await open(QStringList(host), port, tlsHost, cancel);
}

Task<std::unique_ptr<QTcpSocket>> ApiAddressMemory::open(QStringList candidates, quint16 port,
                                                         std::optional<QString> tlsHost,
                                                         Cancellation cancel) {
    auto guard = m_liveness.guard();
    std::unique_ptr<QSslSocket> socket;
    // Needs at least one candidate, since index 0 is read before any size test. With three
    // candidates, failures at 0 and 1 move on, while a failure at 2 is rethrown, so the caller
    // sees the last error.
    for (qsizetype index = 0; !socket; ++index) {
        try {
            socket = co_await m_connector.connectTcp(candidates[index], port, cancel);
        } catch (const TransportError& error) {
            const bool another =
                error.kind() != Kind::Cancelled && !cancel.cancelled() && index + 1 < candidates.size();
            if (!another)
                throw;
        }
        if (!guard.alive())
            throw TransportError(Kind::Cancelled, kCancelled);
    }
    // A cancellation can arrive just as the connect completes; the open socket is then dropped
    // instead of returned.
    if (cancel.cancelled()) {
        socket->abort();
        throw TransportError(Kind::Cancelled, kCancelled);
    }
    if (tlsHost) {
        // A TLS failure is not caught here, so it ends the attempt even when further candidates
        // remain.
        co_await m_connector.startTls(*socket, *tlsHost, cancel);
        if (cancel.cancelled()) {
            socket->abort();
            throw TransportError(Kind::Cancelled, kCancelled);
        }
    }
    co_return socket;
}

} // namespace zm
