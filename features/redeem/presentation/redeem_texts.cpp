/*
 * Builds the two display texts of a redeemed card from the RedeemResult alone, keeping no state
 * between calls.
 */
#include "features/redeem/presentation/redeem_texts.h"

namespace zm::redeem {

QString redeemResultTitle(const RedeemResult& result) {
    // An extension reports the days added and leaves out the card's name; a newly opened plan does
    // the reverse.
    if (result.extended)
        return QStringLiteral("已在当前到期时间上增加 ") + QString::number(result.durationDays) +
               QStringLiteral(" 天");
    return QStringLiteral("已开通") + result.cardName;
}

QString redeemResultLine(const RedeemResult& result) {
    QString line = QStringLiteral("L") + QString::number(result.tier) + QStringLiteral(" · ") +
                   QString::number(result.deviceLimit) + QStringLiteral(" 台设备 · ") +
                   (result.unlimitedTraffic ? QStringLiteral("不限流量") : QStringLiteral("按卡面流量"));
    // Without an expiry the line simply ends after the traffic part, with no dangling separator.
    if (result.expireAt)
        line += QStringLiteral(" · 到期 ") +
                result.expireAt->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return line;
}

} // namespace zm::redeem
