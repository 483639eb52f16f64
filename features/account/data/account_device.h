#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace zm::account {

// One device of the signed-in account.
struct AccountDevice {
    QString id;
    QString displayNameText; // as the service gave it; empty when none
    QString platform;
    QString model;
    bool isCurrent = false;
    std::optional<QDateTime> lastSeenAt;
    std::optional<QDateTime> createdAt;

    // Throws FormatError("设备数据无效").
    static AccountDevice fromJson(const json::Json& value);

    // The name shown for the device: its display name, else its model, else a
    // name for its platform.
    QString displayName() const;
};

struct DeviceList {
    std::vector<AccountDevice> devices; // in the service's order
    qint64 deviceLimit = 0;

    // The data of the device list's answer. Throws FormatError("设备数据无效").
    static DeviceList fromJson(const json::Json& data);
};

} // namespace zm::account
