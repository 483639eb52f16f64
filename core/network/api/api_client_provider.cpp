/*
 * Builds the ApiClient that the provider hands out, on one of two paths chosen by the build
 * config. Both get the key, session store, clock and random source through ref.watch and pass the
 * last two by reference, so the result has to carry their shared pointers along.
 */
#include "core/network/api/api_client_provider.h"

#include "core/config/api_base_url.h"
#include "core/network/api/api_client_factory.h"
#include "core/network/api/dev_service_access.h"
#include "core/network/resolver/name_resolver.h"
#include "core/providers/core_providers.h"
#include "core/providers/keep_alive.h"
#include "zm/build_config.h"

namespace zm {

namespace {

// Dev builds only: the local service stand-in stands in for the service. Its
// address, the host it answers for and its CA come from the environment; a
// release build has none of this.
std::shared_ptr<ApiClient> makeDevApiClient(const Env& env, std::shared_ptr<DeviceKey> key,
                                            std::shared_ptr<SessionStore> sessions, Clock& clock,
                                            SecureRandom& random) {
    DevServiceAccess dev = devServiceAccess(env);
    auto client =
        std::make_shared<ApiClient>(dev.baseUrl, std::move(key), std::move(sessions),
                                    makeApiConnections(dev.resolver, clock, dev.tls), clock, random);
    return client;
}

} // namespace

const Provider<ApiClient> apiClientProvider{
    [](Ref& ref) -> std::shared_ptr<ApiClient> {
        if constexpr (config::kBuildConfig == std::string_view("dev")) {
            auto clock = ref.watch(clockProvider);
            auto random = ref.watch(secureRandomProvider);
            // The Env is borrowed for this call only: the pointer from ref.watch lives until the
            // end of the full expression, when makeDevApiClient has already returned.
            auto client = makeDevApiClient(*ref.watch(envProvider), ref.watch(deviceKeyProvider),
                                           ref.watch(sessionStoreProvider), *clock, *random);
            // This pointer's deleter owns the client, clock and random. When the last user lets
            // go, it resets the client first, while the captured clock and random are still alive.
            return std::shared_ptr<ApiClient>(
                client.get(), [client, clock, random](ApiClient*) mutable { client.reset(); });
        }
        // Checked first, so an invalid address throws before any dependency is watched.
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
    {.name = "apiClientProvider"}};

} // namespace zm
