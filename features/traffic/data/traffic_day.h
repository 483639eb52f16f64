#pragma once

#include "core/json/json.h"

#include <QString>

#include <vector>

namespace zm::traffic {

struct DeviceTraffic {
    QString deviceId;
    qint64 bytes = 0;

    // Throws FormatError with an English message.
    static DeviceTraffic fromJson(const json::Json& value);
    bool operator==(const DeviceTraffic&) const = default;
};

// One UTC day of the account's traffic.
struct TrafficDay {
    QString date; // "YYYY-MM-DD"
    qint64 upBytes = 0;
    qint64 downBytes = 0;
    std::vector<DeviceTraffic> byDevice; // in the service's order

    // "MM/DD".
    QString shortDate() const;

    // Throws FormatError with an English message.
    static TrafficDay fromJson(const json::Json& value);
};

// The "days" of a daily-traffic answer for `requestedDays`, oldest first;
// no date twice and at most as many days as asked.
std::vector<TrafficDay> parseDailySeries(const json::Json& data, int requestedDays);

// Bytes per device over the days, largest first (ties by id); devices without
// traffic are left out.
std::vector<DeviceTraffic> aggregateDeviceTraffic(const std::vector<TrafficDay>& days);

// The exact 1024-based text of a byte count, truncated to two decimals
// ("1.5 KB", "1.07 KB", "512 B"). Throws std::invalid_argument for a negative count.
QString formatTrafficBytes(qint64 bytes);

} // namespace zm::traffic
