/*
 * Wraps the account's device and sign-out requests as awaitable calls. Each asks the stored source
 * for the api when it runs; the two that change something are also marked for signing.
 */
#include "features/account/data/account_api.h"

#include "features/account/data/device_removal.h"
#include "features/common/data/identifiers.h"

namespace zm::account {

Task<DeviceList> AccountApi::devices() {
    const data::CallOptions options;
    const auto api = m_api();
    const json::Json answer =
        co_await api->call(QStringLiteral("GET"), QStringLiteral("/v1/devices"), options);
    co_return DeviceList::fromJson(answer);
}

Task<void> AccountApi::removeDevice(QString deviceId) {
    const QString path = QStringLiteral("/v1/devices/") + data::pathSegment(deviceId, "device id");
    data::CallOptions options;
    options.sign = true;
    // Derived from the device id alone, so a repeated removal can be recognised as the same
    // request.
    options.idempotencyKey = deviceRemovalKey(deviceId);
    const auto api = m_api();
    co_await api->call(QStringLiteral("DELETE"), path, options);
}

Task<void> AccountApi::logout() {
    data::CallOptions options;
    options.sign = true;
    const auto api = m_api();
    co_await api->call(QStringLiteral("POST"), QStringLiteral("/v1/auth/logout"), options);
}

} // namespace zm::account
