#pragma once

#include "core/async/clock.h"
#include "core/network/http/socket_connector.h"

#include <QSslConfiguration>

#include <optional>

namespace zm {

class NameResolver;

// Connects with Qt sockets (never through a proxy of Qt's own). Names are
// looked up through `resolver` and their addresses tried in order; TLS
// always verifies the peer against the given configuration's CA certificates
// (the system's by default, taken at the first TLS start: bringing up the
// TLS library costs start-up time that a first screen does not need).
class QtSocketConnector final : public SocketConnector {
public:
    QtSocketConnector(NameResolver& resolver, Clock& clock,
                      std::optional<QSslConfiguration> tls = std::nullopt);

    Task<std::unique_ptr<QSslSocket>> connectTcp(QString host, quint16 port, Cancellation cancel) override;
    Task<void> startTls(QSslSocket& socket, QString peerName, Cancellation cancel) override;

private:
    Task<std::unique_ptr<QSslSocket>> connectAddress(QHostAddress address, quint16 port, Cancellation cancel);

    const QSslConfiguration& tls();

    NameResolver& m_resolver;
    Clock& m_clock;
    std::optional<QSslConfiguration> m_tls;
};

} // namespace zm
