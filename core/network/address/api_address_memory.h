#pragma once

#include "core/async/clock.h"
#include "core/async/guard.h"
#include "core/network/http/connection_factory.h"

#include <QHostAddress>
#include <QList>
#include <QMap>

#include <chrono>

namespace zm {

class NameResolver;
class SocketConnector;

// The connection factory of the API client. It remembers the last non-empty
// lookup answer of each host, so that when a later lookup fails, or takes
// longer than the lookup time-out, the service is still reached at the
// addresses used before. A lookup that succeeds only refreshes the memory:
// the connection is then made by host name. TLS always verifies the URL's
// host, whichever address was dialled.
class ApiAddressMemory final : public ConnectionFactory {
public:
    // Lower-case host name → addresses. Kept in memory only.
    using HostTable = QMap<QString, QList<QHostAddress>>;

    ApiAddressMemory(NameResolver& lookup, SocketConnector& connector, Clock& clock,
                     Millis lookupTimeout = std::chrono::seconds(3), HostTable table = {});

    Task<std::unique_ptr<QTcpSocket>> connect(QUrl url, std::optional<QString> proxyHost,
                                              std::optional<quint16> proxyPort, Cancellation cancel) override;

    // The IPv4 addresses in their order, then all others in theirs.
    static QList<QHostAddress> fallbackOrder(const QList<QHostAddress>& addresses);

    std::optional<QList<QHostAddress>> remembered(const QString& host) const;

private:
    Task<std::unique_ptr<QTcpSocket>> open(QStringList candidates, quint16 port,
                                           std::optional<QString> tlsHost, Cancellation cancel);

    NameResolver& m_lookup;
    SocketConnector& m_connector;
    Clock& m_clock;
    Millis m_lookupTimeout;
    HostTable m_table;
    Liveness m_liveness;
};

} // namespace zm
