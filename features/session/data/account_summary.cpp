/*
 * Reads the account JSON into an AccountSummary, treating a value of the wrong kind like a missing
 * one instead of failing. Each typed reader looks its key up through member() and then checks the
 * kind before converting. fromJson() combines these readers and goes one level down for the
 * pending order and the entitlement.
 */
#include "features/session/data/account_summary.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace zm::session {
namespace {

// The result points into `object`, so it is usable only while that JSON lives. Null for a
// non-object is what lets nested reads go on without a check of their own.
const json::Json* member(const json::Json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<QString> textOf(const json::Json* value) {
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return json::toQString(value->get_ref<const std::string&>());
}

std::optional<QString> textMember(const json::Json& object, std::string_view key) {
    return textOf(member(object, key));
}

std::optional<qint64> integerMember(const json::Json& object, std::string_view key) {
    const json::Json* value = member(object, key);
    if (value == nullptr || !json::isInteger(*value))
        return std::nullopt;
    // An unsigned value above the signed maximum would turn negative in the conversion below, and
    // a negative quota reads as unlimited. So 9223372036854775808 is dropped, while
    // 9223372036854775807 is kept.
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return value->get<qint64>();
}

std::optional<bool> booleanMember(const json::Json& object, std::string_view key) {
    const json::Json* value = member(object, key);
    if (value == nullptr || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

Entitlement entitlementOf(const json::Json& e) {
    Entitlement out;
    if (auto reason = textMember(e, "blocked_reason"))
        out.blockedReason = BlockedReason::fromText(std::move(*reason));
    out.planName = textMember(e, "plan_name");
    out.tier = integerMember(e, "tier");
    out.expireAt = textMember(e, "expire_at");
    out.periodQuotaBytes = integerMember(e, "period_quota_bytes");
    out.periodUsedBytes = integerMember(e, "period_used_bytes");
    out.deviceCount = integerMember(e, "device_count");
    out.deviceLimit = integerMember(e, "device_limit");
    return out;
}

} // namespace

AccountSummary AccountSummary::fromJson(const json::Json& value) {
    AccountSummary s;
    s.accountNo = textMember(value, "account_no");
    // The text read above gives nothing for a number, so at most one of the two account number
    // members is set.
    if (const json::Json* number = member(value, "account_no"); number && json::isNumber(*number))
        s.accountNoAsNumber = QString::fromUtf8(json::dump(*number));
    s.loginAddress = textMember(value, "login_address");
    s.backupAcknowledged = booleanMember(value, "backup_acknowledged");
    s.status = textMember(value, "status");
    // Three outcomes: missing or null leaves no balance, "12.50" gives a balance with that text,
    // and the number 12.5 gives a balance without text.
    if (const json::Json* balance = member(value, "balance"); balance && !balance->is_null())
        s.balance = Balance{textOf(balance)};
    if (const json::Json* order = member(value, "pending_order"))
        s.pendingOrderNo = textMember(*order, "order_no");
    if (const json::Json* entitlement = member(value, "entitlement"))
        s.entitlement = entitlementOf(*entitlement);
    return s;
}

} // namespace zm::session
