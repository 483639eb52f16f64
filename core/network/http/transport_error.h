#pragma once

#include "core/errors/errors.h"

namespace zm {

// A failure of the HTTP transport itself (no answer of the service). Its text
// names the kind and, at most, the origin and a socket error description;
// never headers or bodies.
class TransportError : public Error {
public:
    enum class Kind {
        ConnectTimeout, // no connection within the connect time-out
        SendTimeout,    // the request was not written within the send time-out
        ReceiveTimeout, // no answer bytes within the receive time-out
        Refused,        // no connection could be made (refused, unreachable, name not found)
        Tls,            // TLS handshake or certificate check failed
        Protocol,       // the peer broke HTTP/1.1 or closed the connection early
        Cancelled,      // the request or connection was cancelled
    };

    TransportError(Kind kind, const QString& message);

    Kind kind() const noexcept { return m_kind; }
    QString typeName() const override { return QStringLiteral("TransportError"); }
    // "<kind>: <message>", e.g. "connect time-out: no connection to https://host:443 in time".
    QString textForm() const override;

    static QString kindName(Kind kind);

private:
    Kind m_kind;
};

} // namespace zm
