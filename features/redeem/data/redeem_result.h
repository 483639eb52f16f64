#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zm::redeem {

// What a redeemed card granted.
struct RedeemResult {
    QString cardName; // "兑换卡" when the service names none
    qint64 durationDays = 0;
    qint64 tier = 0;
    qint64 deviceLimit = 0;
    bool unlimitedTraffic = false;
    bool extended = false; // the card extended an existing plan
    std::optional<QDateTime> expireAt;

    // Throws FormatError("兑换结果无效").
    static RedeemResult fromJson(const json::Json& data);
};

} // namespace zm::redeem
