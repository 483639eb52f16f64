/*
 * Parses a redeem answer leniently: most fields have a fallback, so an answer that leaves them out
 * still yields a result.
 */
#include "features/redeem/data/redeem_result.h"

#include "features/common/data/service_json.h"

namespace zm::redeem {

using namespace data;

RedeemResult RedeemResult::fromJson(const Json& data) {
    const ObjectReader r(data, QStringLiteral("兑换结果无效"));
    RedeemResult result;
    // An answer without "card_name" shows the generic name.
    result.cardName = r.optionalText("card_name").value_or(QStringLiteral("兑换卡"));
    // Zero stands for a missing number here, so it can't be told from a zero that was sent.
    result.durationDays = integerOr(r, "duration_days", 0);
    result.tier = integerOr(r, "tier", 0);
    result.deviceLimit = integerOr(r, "device_limit", 0);
    result.unlimitedTraffic = trueOnly(r, "unlimited_traffic");
    result.extended = trueOnly(r, "extended");
    result.expireAt = lenientDateTime(r, "expire_at");
    return result;
}

} // namespace zm::redeem
