#include "core/network/api/api_client_provider.h"

#include "core/config/api_base_url.h"
#include "core/network/api/api_client_factory.h"
#include "core/network/resolver/name_resolver.h"
#include "core/providers/core_providers.h"
#include "core/providers/keep_alive.h"

namespace zm {

const Provider<ApiClient> apiClientProvider{
    [](Ref& ref) {
        const QString baseUrl = checkedApiBaseUrl();
        auto deviceKey = ref.watch(deviceKeyProvider);
        auto sessions = ref.watch(sessionStoreProvider);
        auto clock = ref.watch(clockProvider);
        auto random = ref.watch(secureRandomProvider);
        auto client = std::make_unique<ApiClient>(
            baseUrl, std::move(deviceKey), std::move(sessions),
            makeApiConnections(std::make_shared<SystemNameResolver>(), *clock), *clock, *random);
        return keepingAlive(std::move(client), clock, random);
    },
    {.name = "apiClient"}};

} // namespace zm
