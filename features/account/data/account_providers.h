#pragma once

#include "core/security/local_auth/local_authenticator.h"
#include "features/account/data/account_api.h"
#include "features/account/data/device_removal.h"
#include "features/common/data/api_calls_provider.h"

namespace zm::account {

inline const Provider<AccountApi> accountApiProvider{
    [](Ref& ref) { return std::make_shared<AccountApi>(data::apiSourceOf(ref)); }};

// Watched by the devices and traffic screens; invalidated after a removal and a sign-out.
inline const AsyncProvider<DeviceList> devicesProvider{[](Ref& ref) -> Task<DeviceList> {
                                                           const auto api = ref.watch(accountApiProvider);
                                                           co_return co_await api->devices();
                                                       },
                                                       kAutoDispose};

// With a new handle of the platform's user verification.
inline const Provider<DeviceRemovalAuthenticator> deviceRemovalAuthProvider{
    [](Ref&) { return std::make_shared<DeviceRemovalAuthenticator>(makePlatformLocalAuthenticator()); }};

} // namespace zm::account
