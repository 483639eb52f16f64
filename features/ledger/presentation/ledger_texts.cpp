/*
 * Turns ledger entries into display texts: a label for the kind, a signed value and a local time.
 * The functions are independent and keep no state beyond a constant label table. An entry's amount
 * takes precedence over its deltas, which are shown only when there is no amount.
 */
#include "features/ledger/presentation/ledger_texts.h"

#include <QHash>

namespace zm::ledger {

QString ledgerKindLabel(const QString& kind) {
    // Built once, on the first call, and only read afterwards. Keys match exactly, including case.
    static const QHash<QString, QString> kLabels{
        {QStringLiteral("DEPOSIT"), QStringLiteral("充值到账")},
        {QStringLiteral("PURCHASE"), QStringLiteral("购买套餐")},
        {QStringLiteral("RENEW"), QStringLiteral("套餐续费")},
        {QStringLiteral("TIER_CHANGE"), QStringLiteral("套餐变更")},
        {QStringLiteral("TRAFFIC_PACK"), QStringLiteral("流量包")},
        {QStringLiteral("DEVICE_ADDON"), QStringLiteral("设备加购")},
        {QStringLiteral("INVITE_REWARD"), QStringLiteral("邀请奖励")},
        {QStringLiteral("EXCEPTION_CREDIT"), QStringLiteral("异常付款入账")},
        {QStringLiteral("FULFILL_FALLBACK"), QStringLiteral("转入余额")},
        {QStringLiteral("ADMIN_CREDIT"), QStringLiteral("人工入账")},
        {QStringLiteral("ADMIN_DEBIT"), QStringLiteral("人工扣款")},
        {QStringLiteral("ADMIN_ADJUST"), QStringLiteral("人工调整")},
        {QStringLiteral("EXPIRE"), QStringLiteral("权益到期")},
        {QStringLiteral("REVOKE"), QStringLiteral("权益撤销")},
        {QStringLiteral("PERIOD_RESET"), QStringLiteral("周期重置")},
        {QStringLiteral("TRAFFIC_CONSUME_OVERFLOW"), QStringLiteral("流量扣减")},
    };
    return kLabels.value(kind, QStringLiteral("账户变动"));
}

QString ledgerValueText(const LedgerEntry& entry) {
    if (entry.amount) {
        QString amount = *entry.amount;
        // Trailing zeros go only when there is a decimal point, otherwise "100" would shrink to
        // "1". "12.50" becomes "12.5", and "12.00" becomes first "12." and then "12".
        if (amount.contains(QLatin1Char('.'))) {
            while (amount.endsWith(QLatin1Char('0')))
                amount.chop(1);
            if (amount.endsWith(QLatin1Char('.')))
                amount.chop(1);
        }
        // Signed amounts may come with their "+" already.
        if (!amount.startsWith(QLatin1Char('-')) && !amount.startsWith(QLatin1Char('+')))
            amount.prepend(QLatin1Char('+'));
        // With the sign added, "12.50" ends as "+12.5 USDT", "-0.50" as "-0.5 USDT" and "0.00" as
        // "+0 USDT".
        return amount + QStringLiteral(" USDT");
    }
    // The pairs refer to the entry's own optionals without copying them, and their order here is
    // the order in the text.
    const std::pair<const std::optional<qint64>&, const char*> changes[] = {
        {entry.secondsDelta, " 秒"}, {entry.bytesDelta, " 字节"}, {entry.devicesDelta, " 台设备"}};
    QStringList parts;
    for (const auto& [delta, unit] : changes) {
        // A zero delta is dropped like a missing one. Only the plus is added by hand, since
        // QString::number already writes the minus.
        if (delta && *delta != 0)
            parts << (*delta > 0 ? QStringLiteral("+") : QString()) + QString::number(*delta) +
                         QString::fromUtf8(unit);
    }
    return parts.isEmpty() ? QStringLiteral("权益状态更新") : parts.join(QStringLiteral(" · "));
}

QString ledgerTimeText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace zm::ledger
