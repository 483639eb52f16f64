#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace zm::plans {

struct QuoteLine {
    QString label;
    QString amount; // decimal USDT, signed (a discount is negative)
};

// The service's price for one plan change.
struct QuoteResult {
    QString quoteId;
    QString name;       // of the quoted plan
    QString changeType; // "RENEW", "TIER_CHANGE", "ADDON", "TRAFFIC_PACK" or a new purchase
    QString baseAmount;
    std::vector<QuoteLine> lines;
    std::optional<QDateTime> newExpireAt;
    QString balanceAvailable;

    // Throws FormatError("报价数据无效").
    static QuoteResult fromJson(const json::Json& value);
};

} // namespace zm::plans
