/*
 * Carries a transport failure and puts it into words: the constructor gives the message to Error
 * and keeps the kind, and textForm joins the kind's fixed label to that message.
 */
#include "core/network/http/transport_error.h"

namespace zm {

TransportError::TransportError(Kind kind, const QString& message)
    : Error(message)
    , m_kind(kind) {}

QString TransportError::textForm() const {
    return kindName(m_kind) + QStringLiteral(": ") + message();
}

QString TransportError::kindName(Kind kind) {
    switch (kind) {
    case Kind::ConnectTimeout:
        return QStringLiteral("connect time-out");
    case Kind::SendTimeout:
        return QStringLiteral("send time-out");
    case Kind::ReceiveTimeout:
        return QStringLiteral("receive time-out");
    case Kind::Refused:
        return QStringLiteral("connection failed");
    case Kind::Tls:
        return QStringLiteral("TLS failure");
    case Kind::Protocol:
        return QStringLiteral("protocol error");
    case Kind::Cancelled:
        return QStringLiteral("cancelled");
    }
    // Reached only by a value outside the enumerators; with no default case, a compiler can warn
    // when a new kind has no label.
    return QStringLiteral("transport error");
}

} // namespace zm
