#include "features/account/data/account_api.h"

#include "features/account/data/device_removal.h"
#include "features/common/data/identifiers.h"

namespace zm::account {

Task<DeviceList> AccountApi::devices() {
    const json::Json answer =
        co_await m_api()->call(QStringLiteral("GET"), QStringLiteral("/v1/devices"), {});
    co_return DeviceList::fromJson(answer);
}

Task<void> AccountApi::removeDevice(QString deviceId) {
    const QString path = QStringLiteral("/v1/devices/") + data::pathSegment(deviceId, "device id");
    data::CallOptions options;
    options.sign = true;
    options.idempotencyKey = deviceRemovalKey(deviceId);
    co_await m_api()->call(QStringLiteral("DELETE"), path, options);
}

Task<void> AccountApi::logout() {
    data::CallOptions options;
    options.sign = true;
    co_await m_api()->call(QStringLiteral("POST"), QStringLiteral("/v1/auth/logout"), options);
}

} // namespace zm::account
