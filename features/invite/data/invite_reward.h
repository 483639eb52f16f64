#pragma once

#include "core/json/json.h"
#include "features/common/data/page.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zm::invite {

// One reward of the invitation programme.
struct InviteReward {
    QString id;
    QString kind;   // "DAYS", "TRAFFIC" or "BALANCE"
    QString status; // "PENDING", "REVIEW", "RELEASED" or "REJECTED"
    std::optional<qint64> days;
    std::optional<qint64> bytes;
    std::optional<QString> amount; // decimal USDT
    bool isExample = false;
    QDateTime createdAt;
    std::optional<QDateTime> releaseAt; // end of the frozen period

    // Throws FormatError("奖励数据无效").
    static InviteReward fromJson(const json::Json& value);
};

// One page of "/v1/invite/rewards". Throws FormatError("奖励数据无效").
data::Page<InviteReward> parseRewardPage(const json::Json& data);

} // namespace zm::invite
