/*
 * Defines how the account's API client, its device list and the identity check before a removal
 * are built.
 */
#include "features/account/data/account_providers.h"

#include "core/security/local_auth/local_authenticator.h"
#include "features/common/data/api_calls_provider.h"

namespace zm::account {

const Provider<AccountApi> accountApiProvider{
    [](Ref& ref) { return std::make_shared<AccountApi>(data::apiSourceOf(ref)); },
    {.name = "accountApiProvider"}};

const AsyncProvider<DeviceList> devicesProvider{[](Ref& ref) -> Task<DeviceList> {
                                                    // The coroutine frame holds its own shared pointer,
                                                    // so the client stays alive while the request is
                                                    // suspended, even if the provider's instance is
                                                    // replaced meanwhile.
                                                    const auto api = ref.watch(accountApiProvider);
                                                    co_return co_await api->devices();
                                                },
                                                {.autoDispose = true, .name = "devicesProvider"}};

const Provider<DeviceRemovalAuthenticator> deviceRemovalAuthProvider{
    [](Ref&) { return std::make_shared<DeviceRemovalAuthenticator>(makePlatformLocalAuthenticator()); },
    {.name = "deviceRemovalAuthProvider"}};

} // namespace zm::account
