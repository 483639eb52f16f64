/*
 * Joins name lookup, socket opening and address memory into one ConnectionFactory. A connect call
 * goes straight to the address memory, which is built over the resolver and the connector held by
 * the same object. The clock is passed on by reference and stays the caller's.
 */
#include "core/network/api/api_client_factory.h"

#include "core/network/address/api_address_memory.h"
#include "core/network/http/qt_socket_connector.h"
#include "core/network/resolver/name_resolver.h"

namespace zm {
namespace {

class ApiConnections final : public ConnectionFactory {
public:
    ApiConnections(std::shared_ptr<NameResolver> resolver, Clock& clock, std::optional<QSslConfiguration> tls)
        : m_resolver(std::move(resolver))
        , m_connector(*m_resolver, clock, std::move(tls))
        , m_memory(*m_resolver, m_connector, clock) {}

    Task<std::unique_ptr<QTcpSocket>> connect(QUrl url, std::optional<QString> proxyHost,
                                              std::optional<quint16> proxyPort,
                                              Cancellation cancel) override {
        return m_memory.connect(std::move(url), std::move(proxyHost), proxyPort, std::move(cancel));
    }

private:
    // Declaration order matters: m_connector is constructed from *m_resolver and m_memory from
    // both, so each must come after what it uses.
    std::shared_ptr<NameResolver> m_resolver;
    QtSocketConnector m_connector;
    ApiAddressMemory m_memory;
};

} // namespace

std::unique_ptr<ConnectionFactory> makeApiConnections(std::shared_ptr<NameResolver> resolver, Clock& clock,
                                                      std::optional<QSslConfiguration> tls) {
    return std::make_unique<ApiConnections>(std::move(resolver), clock, std::move(tls));
}

} // namespace zm
