#pragma once

#include "core/async/clock.h"
#include "core/network/http/socket_connector.h"

#include <QSslConfiguration>

namespace zm {

class NameResolver;

// Connects with Qt sockets (never through a proxy of Qt's own). Names are
// looked up through `resolver` and their addresses tried in order; TLS
// always verifies the peer against the given configuration's CA certificates.
class QtSocketConnector final : public SocketConnector {
public:
    QtSocketConnector(NameResolver& resolver, Clock& clock,
                      QSslConfiguration tls = QSslConfiguration::defaultConfiguration());

    Task<std::unique_ptr<QSslSocket>> connectTcp(QString host, quint16 port, Cancellation cancel) override;
    Task<void> startTls(QSslSocket& socket, QString peerName, Cancellation cancel) override;

private:
    Task<std::unique_ptr<QSslSocket>> connectAddress(QHostAddress address, quint16 port, Cancellation cancel);

    NameResolver& m_resolver;
    Clock& m_clock;
    QSslConfiguration m_tls;
};

} // namespace zm
