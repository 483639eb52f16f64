/*
 * Builds the API client from the checked base address and the container's device key and session
 * store.
 */
#include "core/providers/api_client_provider.h"

#include "core/config/api_base_url.h"
#include "core/network/api/api_client_factory.h"
#include "core/providers/core_providers.h"

namespace zm {

const Provider<ApiClient> apiClientProvider{
    [](Ref& ref) {
        return makeApiClient(checkedApiBaseUrl(), ref.watch(deviceKeyProvider), ref.watch(sessionStoreProvider));
    },
    {.name = "apiClient"}};

} // namespace zm
