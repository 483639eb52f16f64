#pragma once

#include "core/async/task.h"
#include "core/network/http/cancellation.h"

#include <QSslSocket>

#include <memory>

namespace zm {

// The runtime's socket connect, one step at a time. Failures are
// TransportErrors (Refused for the connection, Tls for the handshake);
// cancelling aborts the socket and fails with kind Cancelled.
class SocketConnector {
public:
    virtual ~SocketConnector() = default;
    // A plain TCP connection to `host` (a name, which is looked up, or an address).
    // The socket is a QSslSocket so that TLS can start on it.
    virtual Task<std::unique_ptr<QSslSocket>> connectTcp(QString host, quint16 port, Cancellation cancel) = 0;
    // TLS handshake on a connected socket; the certificate must be valid for
    // `peerName`, which is also sent as SNI.
    virtual Task<void> startTls(QSslSocket& socket, QString peerName, Cancellation cancel) = 0;
};

} // namespace zm
