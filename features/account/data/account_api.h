#pragma once

#include "features/account/data/account_device.h"
#include "features/common/data/api_calls.h"

namespace zm::account {

// The signed-in account's devices and its sign-out.
class AccountApi {
public:
    explicit AccountApi(data::ApiSource api)
        : m_api(std::move(api)) {}

    Task<DeviceList> devices();
    // Every attempt for the same device carries the same idempotency key.
    Task<void> removeDevice(QString deviceId);
    // Tells the service that this device signs out.
    Task<void> logout();

private:
    data::ApiSource m_api;
};

} // namespace zm::account
