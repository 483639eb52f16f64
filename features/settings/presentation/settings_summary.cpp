#include "features/settings/presentation/settings_summary.h"

#include "features/account/data/account_labels.h"

#include <cstdint>
#include <string>

namespace zm::settings {
namespace {

const json::Json* member(const json::Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A count of the entitlement; absent, null or not an integer shows 0.
QString countText(const json::Json& entitlement, const char* key) {
    const json::Json* value = member(entitlement, key);
    if (!value || !json::isInteger(*value))
        return QStringLiteral("0");
    if (value->is_number_unsigned())
        return QString::number(value->get<std::uint64_t>());
    return QString::number(value->get<qint64>());
}

} // namespace

QVariantMap SettingsSummary::toVariant() const {
    return {{QStringLiteral("accountNo"), accountNo},
            {QStringLiteral("backupSubtitle"), backupSubtitle},
            {QStringLiteral("deviceSubtitle"), deviceSubtitle},
            {QStringLiteral("balanceSubtitle"), balanceSubtitle}};
}

QString settingsBalanceLabel(const json::Json& me) {
    const json::Json* balance = member(me, "balance");
    if (!balance || balance->is_null())
        return QStringLiteral("0");
    // A number (or anything else but a text) is no amount this client can
    // show faithfully; showing it as 0 would be a wrong amount.
    if (!balance->is_string())
        return QStringLiteral("—");
    return account::accountBalanceLabel(*balance);
}

SettingsSummary settingsSummary(const json::Json& me) {
    SettingsSummary summary;
    const json::Json* accountNo = member(me, "account_no");
    if (accountNo && accountNo->is_string())
        summary.accountNo = json::toQString(accountNo->get_ref<const std::string&>());
    else if (accountNo && json::isNumber(*accountNo))
        summary.accountNo = QString::fromUtf8(json::dump(*accountNo));
    else
        summary.accountNo = QStringLiteral("—");

    const json::Json* backup = member(me, "backup_acknowledged");
    summary.backupSubtitle = backup && backup->is_boolean() && backup->get<bool>()
                                 ? QStringLiteral("已确认保存账户密钥")
                                 : QStringLiteral("请确认账户密钥已妥善保存");

    static const json::Json kEmpty = json::Json::object();
    const json::Json* found = member(me, "entitlement");
    const json::Json& entitlement = found && found->is_object() ? *found : kEmpty;
    summary.deviceSubtitle = countText(entitlement, "device_count") + QStringLiteral(" / ") +
                             countText(entitlement, "device_limit") + QStringLiteral(" 台设备");

    summary.balanceSubtitle = settingsBalanceLabel(me) + QStringLiteral(" USDT");
    return summary;
}

} // namespace zm::settings
