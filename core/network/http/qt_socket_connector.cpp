/*
 * Opens TCP connections and starts TLS on them, turning Qt's socket signals into coroutine waits.
 * connectTcp turns the host into addresses and hands them to connectAddress until one connects;
 * startTls works on a socket that is already connected and takes its settings from tls(). Both
 * wait loops look at the socket before each wait, so a wake-up only means "look again". They set
 * no time limit of their own and end by success, socket failure or cancellation.
 */
#include "core/network/http/qt_socket_connector.h"

#include "core/network/http/socket_wait.h"
#include "core/network/resolver/name_resolver.h"

#include <QNetworkProxy>

namespace zm {
namespace {

const QString kCancelled = QStringLiteral("连接已取消");

[[noreturn]] void throwCancelled(QAbstractSocket& socket) {
    socket.abort();
    throw TransportError(TransportError::Kind::Cancelled, kCancelled);
}

} // namespace

QtSocketConnector::QtSocketConnector(NameResolver& resolver, Clock& clock,
                                     std::optional<QSslConfiguration> tls)
    : m_resolver(resolver)
    , m_clock(clock)
    , m_tls(std::move(tls)) {}

// Takes the default configuration at the first call and keeps it. The verify mode is forced even
// on a configuration given by the caller.
const QSslConfiguration& QtSocketConnector::tls() {
    if (!m_tls)
        m_tls = QSslConfiguration::defaultConfiguration();
    if (m_tls->peerVerifyMode() != QSslSocket::VerifyPeer)
        m_tls->setPeerVerifyMode(QSslSocket::VerifyPeer);
    return *m_tls;
}

Task<std::unique_ptr<QSslSocket>> QtSocketConnector::connectTcp(QString host, quint16 port,
                                                                Cancellation cancel) {
    QList<QHostAddress> addresses;
    if (QHostAddress literal; literal.setAddress(host)) {
        addresses.append(literal);
    } else {
        try {
            addresses = co_await raceWork(m_resolver.lookup(host), m_clock, std::nullopt, cancel, kCancelled);
        } catch (const LookupError& error) {
            throw TransportError(
                TransportError::Kind::Refused,
                QStringLiteral("name lookup of %1 failed: %2").arg(host, QString::fromUtf8(error.what())));
        }
        // An empty list would leave `last` null after the loop, and rethrowing a null
        // exception_ptr is undefined.
        if (addresses.isEmpty())
            throw TransportError(TransportError::Kind::Refused,
                                 QStringLiteral("no address for %1").arg(host));
    }
    std::exception_ptr last;
    for (const auto& address : addresses) {
        try {
            co_return co_await connectAddress(address, port, cancel);
        } catch (const TransportError& error) {
            // Cancelling ends the whole attempt instead of moving on to the next address. Other
            // failures are kept, so when two addresses are both refused, the caller sees the
            // second one's error.
            if (error.kind() == TransportError::Kind::Cancelled)
                throw;
            last = std::current_exception();
        }
    }
    std::rethrow_exception(last);
}

Task<std::unique_ptr<QSslSocket>> QtSocketConnector::connectAddress(QHostAddress address, quint16 port,
                                                                    Cancellation cancel) {
    auto socket = std::make_unique<QSslSocket>();
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->connectToHost(address, port);
    while (true) {
        // The state is read before waiting: nextSocketEvent connects its signals only when it runs
        // and would miss an earlier change.
        if (socket->state() == QAbstractSocket::ConnectedState)
            co_return socket;
        if (socket->state() == QAbstractSocket::UnconnectedState)
            throw TransportError(TransportError::Kind::Refused,
                                 QStringLiteral("connection to %1 port %2 failed: %3")
                                     .arg(address.toString())
                                     .arg(port)
                                     .arg(socket->errorString()));
        if (co_await nextSocketEvent(*socket, m_clock, std::nullopt, cancel) == Wake::Cancelled)
            throwCancelled(*socket);
    }
}

Task<void> QtSocketConnector::startTls(QSslSocket& socket, QString peerName, Cancellation cancel) {
    // Configuration and peer name must be in place before startClientEncryption(), because the
    // handshake uses them.
    socket.setSslConfiguration(tls());
    socket.setPeerVerifyName(peerName);
    socket.startClientEncryption();
    while (true) {
        if (socket.isEncrypted())
            co_return;
        // The error is checked beside the state, so a failed handshake ends the loop even while
        // the socket still counts as connected.
        if (socket.state() != QAbstractSocket::ConnectedState ||
            socket.error() == QAbstractSocket::SslHandshakeFailedError) {
            // The reason is collected before abort() touches the socket; a specific handshake
            // error is preferred to the general error string.
            const auto errors = socket.sslHandshakeErrors();
            const QString reason = errors.isEmpty() ? socket.errorString() : errors.first().errorString();
            socket.abort();
            throw TransportError(TransportError::Kind::Tls,
                                 QStringLiteral("TLS with %1 failed: %2").arg(peerName, reason));
        }
        if (co_await nextSocketEvent(socket, m_clock, std::nullopt, cancel) == Wake::Cancelled)
            throwCancelled(socket);
    }
}

} // namespace zm
