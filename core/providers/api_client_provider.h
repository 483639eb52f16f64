#pragma once

#include "core/network/api/api_client.h"
#include "core/state/provider_container.h"

namespace zm {

// The single API client of a container. An invalid built-in base address
// makes every read throw the configuration's StateError.
extern const Provider<ApiClient> apiClientProvider;

} // namespace zm
