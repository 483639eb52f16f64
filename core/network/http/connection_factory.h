#pragma once

#include "core/async/task.h"
#include "core/network/http/cancellation.h"

#include <QTcpSocket>
#include <QUrl>

#include <memory>
#include <optional>

namespace zm {

// Opens every connection of an HTTP client's pool. For an "https" URL the
// socket is a QSslSocket whose TLS handshake is done, verified against the
// URL's host (also sent as SNI), whichever address was dialled. With both a
// proxy host and port, the socket is a plain connection to the proxy.
// Failures are TransportErrors; cancelling fails with kind Cancelled.
class ConnectionFactory {
public:
    virtual ~ConnectionFactory() = default;
    virtual Task<std::unique_ptr<QTcpSocket>> connect(QUrl url, std::optional<QString> proxyHost,
                                                      std::optional<quint16> proxyPort,
                                                      Cancellation cancel) = 0;
};

} // namespace zm
