#include "features/settings/presentation/settings_summary.h"

#include "features/account/data/account_labels.h"

namespace zm::settings {
namespace {

// An absent count shows 0.
QString countText(const std::optional<qint64>& count) {
    return QString::number(count.value_or(0));
}

} // namespace

QVariantMap SettingsSummary::toVariant() const {
    return {{QStringLiteral("accountNo"), accountNo},
            {QStringLiteral("backupSubtitle"), backupSubtitle},
            {QStringLiteral("deviceSubtitle"), deviceSubtitle},
            {QStringLiteral("balanceSubtitle"), balanceSubtitle}};
}

QString settingsBalanceLabel(const session::AccountSummary& me) {
    if (!me.balance)
        return QStringLiteral("0");
    // A number (or anything else but a text) is no amount this client can
    // show faithfully; showing it as 0 would be a wrong amount.
    if (!me.balance->text)
        return QStringLiteral("—");
    return account::accountBalanceLabel(json::Json(json::toStd(*me.balance->text)));
}

SettingsSummary settingsSummary(const session::AccountSummary& me) {
    SettingsSummary summary;
    summary.accountNo = me.accountNo.value_or(me.accountNoAsNumber.value_or(QStringLiteral("—")));
    summary.backupSubtitle = me.backupAcknowledged.value_or(false)
                                 ? QStringLiteral("已确认保存账户密钥")
                                 : QStringLiteral("请确认账户密钥已妥善保存");
    summary.deviceSubtitle = countText(me.entitlement.deviceCount) + QStringLiteral(" / ") +
                             countText(me.entitlement.deviceLimit) + QStringLiteral(" 台设备");
    summary.balanceSubtitle = settingsBalanceLabel(me) + QStringLiteral(" USDT");
    return summary;
}

} // namespace zm::settings
