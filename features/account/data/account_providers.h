#pragma once

#include "core/state/provider_container.h"
#include "features/account/data/account_api.h"
#include "features/account/data/device_removal.h"

namespace zm::account {

extern const Provider<AccountApi> accountApiProvider;
// Watched by the devices and traffic screens; invalidated after a removal and a sign-out.
extern const AsyncProvider<DeviceList> devicesProvider;
// With a new handle of the platform's user verification.
extern const Provider<DeviceRemovalAuthenticator> deviceRemovalAuthProvider;

} // namespace zm::account
