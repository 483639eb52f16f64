#pragma once

#include "core/async/clock.h"
#include "core/network/http/connection_factory.h"

#include <QSslConfiguration>

#include <memory>

namespace zm {

class ApiClient;
class DeviceKey;
class NameResolver;
class SessionStore;

// The API client's connection stack: an address memory with an empty host
// table and a 3 s lookup time-out over `resolver` and Qt sockets whose TLS
// trusts the CA certificates of `tls`.
std::unique_ptr<ConnectionFactory>
makeApiConnections(std::shared_ptr<NameResolver> resolver, Clock& clock,
                   QSslConfiguration tls = QSslConfiguration::defaultConfiguration());

// The app's client, as apiClientProvider builds it: the runtime's name
// lookup, the system's CA certificates, the system clock and random source.
//     inline const Provider<ApiClient> apiClientProvider{[](Ref& ref) {
//         return makeApiClient(checkedApiBaseUrl(), ref.watch(deviceKeyProvider),
//         ref.watch(sessionStoreProvider));
//     }};
std::shared_ptr<ApiClient> makeApiClient(const QString& baseUrl, std::shared_ptr<DeviceKey> deviceKey,
                                         std::shared_ptr<SessionStore> sessions);

} // namespace zm
