#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zm::invite {

// The account's invitation programme.
struct InviteInfo {
    QString inviteCode;
    std::optional<QString> inviteUrl;
    QString rules;                           // plain text
    json::Json stats = json::Json::object(); // "invited", "paid", "rewards_pending", "rewards_released"
    bool canBind = false;
    bool bindingEnabled = false;
    bool rewardsEnabled = false;
    QString bindStatus; // "DISABLED" when none; "AVAILABLE", "BOUND", "PAID", "EXPIRED", "BLOCKED"
    std::optional<QDateTime> bindDeadline;

    bool acceptsBinding() const;

    // Throws FormatError("邀请数据无效").
    static InviteInfo fromJson(const json::Json& data);
};

struct InviteBindResult {
    bool bound = false;
    QString rewardDescription;

    // Throws FormatError("邀请数据无效").
    static InviteBindResult fromJson(const json::Json& data);
};

} // namespace zm::invite
