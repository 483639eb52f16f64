#pragma once

#include "core/network/api/api_client.h"
#include "core/state/provider.h"

namespace zm {

// The run's single API client: the built-in base address (reading it throws
// the base address's StateError when the build carries an invalid one), the
// device key, the session store, and an address memory with an empty host
// table over the runtime's name lookup and the system's CA certificates.
extern const Provider<ApiClient> apiClientProvider;

} // namespace zm
