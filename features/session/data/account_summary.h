#pragma once

#include "core/json/json.h"
#include "features/session/data/blocked_reason.h"

#include <QString>

#include <optional>

namespace zm::session {

// The entitlement object of the account summary.
struct Entitlement {
    std::optional<BlockedReason> blockedReason; // any text, also an empty one
    std::optional<QString> planName;
    std::optional<qint64> tier;
    std::optional<QString> expireAt;        // ISO 8601, as given
    std::optional<qint64> periodQuotaBytes; // absent or negative: unlimited
    std::optional<qint64> periodUsedBytes;
    std::optional<qint64> deviceCount;
    std::optional<qint64> deviceLimit;

    bool operator==(const Entitlement&) const = default;
};

// The account summary ("me") as the service reports it. Every member is
// optional: one that is missing or of another kind than its own is absent,
// and an integer that does not fit 64 signed bits is absent. Immutable; built
// only by fromJson.
struct AccountSummary {
    // "balance" when present and not null: the text, or none when it came in
    // another form (a number), which no screen shows as an amount.
    struct Balance {
        std::optional<QString> text;
        bool operator==(const Balance&) const = default;
    };

    std::optional<QString> accountNo;
    // A number where "account_no" belongs, written out; only the settings
    // card shows it.
    std::optional<QString> accountNoAsNumber;
    std::optional<QString> loginAddress;
    std::optional<bool> backupAcknowledged;
    std::optional<QString> status; // "ACTIVE" means usable
    std::optional<Balance> balance;
    std::optional<QString> pendingOrderNo; // "pending_order"."order_no"
    Entitlement entitlement;               // all absent when it is not an object

    bool operator==(const AccountSummary&) const = default;

    // Never fails: anything but an object reads as an empty summary.
    static AccountSummary fromJson(const json::Json& value);
};

} // namespace zm::session
